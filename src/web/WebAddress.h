#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// Where the web server listens: a numeric IPv4 or IPv6 address and a port.
struct TWebAddress {
  std::string Host = "127.0.0.1";  // "127.0.0.1", "0.0.0.0", "::1": IPv6 without brackets
  int Port = 0;                    // 0 lets the system choose (tests)

  // "127.0.0.1:8073", "[::1]:8073".
  std::string Text() const;
  // Only this machine can reach it: 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z).
  bool Loopback() const;
  // Every address of the machine: 0.0.0.0 or ::.
  bool Wildcard() const;
};

// Reads what the operator wrote: "8073" (loopback, 127.0.0.1), "0.0.0.0:8073",
// "192.168.1.5:8073", "[::1]:8073", "localhost:8073". Anything else, or a port outside
// 1-65535, gives nothing and the reason in `error`, quoting the text.
std::optional<TWebAddress> ParseWebAddress(std::string_view text, std::string& error);

// The 16 bytes of a numeric address (IPv4 as ::ffff:a.b.c.d), nothing when it is not one.
std::optional<std::string> AddressBytes(std::string_view numeric);

}  // namespace varnel
