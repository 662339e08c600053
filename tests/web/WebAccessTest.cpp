// The web's small rules: listening addresses, Host names, tokens, and control bytes in texts.
#include <gtest/gtest.h>

#include "web/WebAccess.h"
#include "web/WebAddress.h"
#include "web/WebText.h"

namespace varnel {
namespace {

TEST(WebAddress, ReadsWhatTheOperatorWrites) {
  struct TCase {
    const char* Text;
    const char* Host;  // nullptr: refused
    int Port;
  };
  const TCase cases[] = {
      {"8073", "127.0.0.1", 8073},
      {"0.0.0.0:8073", "0.0.0.0", 8073},
      {"192.168.1.5:80", "192.168.1.5", 80},
      {"[::1]:8073", "::1", 8073},
      {"[::]:65535", "::", 65535},
      {"localhost:8073", "127.0.0.1", 8073},
      {"", nullptr, 0},
      {"0", nullptr, 0},
      {"65536", nullptr, 0},
      {"+80", nullptr, 0},
      {"80a", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {":8073", nullptr, 0},
      {"1.2.3:8073", nullptr, 0},
      {"beacon.example:8073", nullptr, 0},
      {"::1:8073", nullptr, 0},
      {"[::1]8073", nullptr, 0},
      {"[127.0.0.1]:8073", nullptr, 0},
      {"[::1", nullptr, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto address = ParseWebAddress(c.Text, error);
    if (!c.Host) {
      EXPECT_FALSE(address) << c.Text;
      // The error must quote the refused text, so the operator sees which setting is meant.
      EXPECT_NE(error.find(std::string("\"") + c.Text + "\""), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(address) << c.Text << ": " << error;
    EXPECT_EQ(address->Host, c.Host) << c.Text;
    EXPECT_EQ(address->Port, c.Port) << c.Text;
  }
}

TEST(WebAddress, TellsLoopbackAndWildcard) {
  struct TCase {
    const char* Host;
    bool Loopback;
    bool Wildcard;
    // Address and port in the form ParseWebAddress reads, with IPv6 in brackets.
    const char* Text;
  };
  const TCase cases[] = {
      {"127.0.0.1", true, false, "127.0.0.1:8073"},
      {"127.1.2.3", true, false, "127.1.2.3:8073"},
      {"::1", true, false, "[::1]:8073"},
      {"::ffff:127.0.0.1", true, false, "[::ffff:127.0.0.1]:8073"},
      {"0.0.0.0", false, true, "0.0.0.0:8073"},
      {"::", false, true, "[::]:8073"},
      {"192.168.1.5", false, false, "192.168.1.5:8073"},
      {"fe80::1", false, false, "[fe80::1]:8073"},
  };
  for (const auto& c : cases) {
    const TWebAddress address{c.Host, 8073};
    EXPECT_EQ(address.Loopback(), c.Loopback) << c.Host;
    EXPECT_EQ(address.Wildcard(), c.Wildcard) << c.Host;
    EXPECT_EQ(address.Text(), c.Text);
  }
}

// The whole Host value has to match: "localhost.evil.example" is refused although it begins with
// an allowed name. Case does not matter, the port may be left out but must otherwise be 8073, and
// "localhost." with its final dot is the same name.
TEST(WebHost, AllowsOnlyThisServersNames) {
  const THostCheck loopback({"127.0.0.1", 8073}, "Beacon-Pi");
  // Listening on a network address adds that address, also in its IPv4-mapped form, to the
  // loopback names and the machine name; it replaces none of them.
  const THostCheck lan({"192.168.1.5", 8073}, "Beacon-Pi");
  struct TCase {
    const char* Host;
    bool Loopback;  // allowed when listening on 127.0.0.1:8073
    bool Lan;       // allowed when listening on 192.168.1.5:8073
  };
  const TCase cases[] = {
      {"127.0.0.1:8073", true, true},
      {"127.0.0.1", true, true},
      {"localhost:8073", true, true},
      {"LocalHost", true, true},
      {"localhost.:8073", true, true},
      {"[::1]:8073", true, true},
      {"[::1]", true, true},
      {"beacon-pi:8073", true, true},
      {"BEACON-PI", true, true},
      {"192.168.1.5:8073", false, true},
      {"[::ffff:192.168.1.5]:8073", false, true},
      {"127.0.0.1:8074", false, false},
      {"localhost:80", false, false},
      {"localhost:", false, false},
      {"localhost:8073:8073", false, false},
      {"evil.example:8073", false, false},
      {"localhost.evil.example:8073", false, false},
      {"beacon-pi.evil.example", false, false},
      {"::1:8073", false, false},
      {"[127.0.0.1]:8073", false, false},
      {"[::1]x", false, false},
      {"", false, false},
      {"192.168.1.6:8073", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loopback.Allowed(c.Host), c.Loopback) << c.Host;
    EXPECT_EQ(lan.Allowed(c.Host), c.Lan) << c.Host;
  }
}

TEST(WebHost, OnEveryAddressAllowsTheMachinesOwn) {
  const THostCheck wildcard({"0.0.0.0", 8073}, "beacon-pi");
  EXPECT_TRUE(wildcard.Allowed("127.0.0.1:8073"));
  EXPECT_TRUE(wildcard.Allowed("beacon-pi:8073"));
  EXPECT_FALSE(wildcard.Allowed("0.0.0.0:8073"));
  EXPECT_FALSE(wildcard.Allowed("192.0.2.77:8073"));  // a documentation address: not ours
  EXPECT_FALSE(wildcard.Allowed("evil.example:8073"));
  for (const auto& bytes : InterfaceAddresses()) {
    // The addresses are raw bytes. Ten zero bytes and two of 0xff mark an IPv4 address held in
    // IPv6 form, with its four bytes following; others are skipped. The zeros are built by count
    // because a string literal would end at the first one.
    if (bytes.compare(0, 12, std::string(10, '\0') + "\xff\xff") != 0) continue;
    const auto* a = reinterpret_cast<const unsigned char*>(bytes.data() + 12);
    const std::string host = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
                             std::to_string(a[2]) + "." + std::to_string(a[3]);
    EXPECT_TRUE(wildcard.Allowed(host + ":8073")) << host;
  }
}

// The scheme's case and extra spaces do not matter, but a space must separate it from the token. A
// header without a usable token gives an empty string, which is why SameSecret has to refuse two
// empty strings: a missing header would otherwise match an unset token.
TEST(WebToken, BearerAndComparison) {
  EXPECT_EQ(BearerToken("Bearer abc123"), "abc123");
  EXPECT_EQ(BearerToken("bearer  abc123 "), "abc123");
  EXPECT_EQ(BearerToken("Basic abc123"), "");
  EXPECT_EQ(BearerToken("Bearer"), "");
  EXPECT_EQ(BearerToken("Bearerabc123"), "");
  EXPECT_EQ(BearerToken(""), "");

  const std::string secret = "0123456789abcdef";
  EXPECT_TRUE(SameSecret(secret, secret));
  // Wrong in the last character's case, one character short, one too long, empty, and wrong in the
  // first character.
  for (const char* guess :
       {"0123456789abcdeF", "0123456789abcde", "0123456789abcdef0", "", "x123456789abcdef"})
    EXPECT_FALSE(SameSecret(guess, secret)) << guess;
  EXPECT_FALSE(SameSecret("", ""));  // an empty token never lets anyone in
}

// Control characters become \xNN, including DEL and the range U+0080 to U+009F, whose two UTF-8
// bytes give a single escape. Other UTF-8 text and a cut-off sequence pass unchanged. A backslash
// is not escaped, so the output cannot be turned back into the input for certain.
TEST(WebText, ShowsControlBytesOnly) {
  struct TCase {
    std::string In;
    std::string Out;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x01b" would
  // be one character. The text with a zero byte needs its length given, 5, or it would end at
  // "nul".
  const TCase cases[] = {
      {"DL0ABC", "DL0ABC"},
      {"a\x01"
       "b",
       "a\\x01b"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"tab\tline\n", "tab\\x09line\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "c1",
       "\\x9bc1"},  // U+009B in UTF-8
      {"gr\xc3\xbc\xc3\x9f"
       "e",
       "gr\xc3\xbc\xc3\x9f"
       "e"},                             // ü, ß stay
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 is no control
      {"already \\x1b shown", "already \\x1b shown"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowControlBytes(c.In), c.Out) << c.Out;
}

}  // namespace
}  // namespace varnel
