// The web token's file: made private on the first start, read back later, refused when anyone
// else could have read or planted it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "web/WebToken.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Gives each test a new directory under /tmp, since gtest builds a fresh fixture per test, so no
// token file carries over from one test to the next.
class WebTokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it made over the six X's, so this has to be a writable array, and
    // Dir can be set only after the call.
    char pattern[] = "/tmp/varnel-web-token-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  fs::path TokenPath() const { return Dir / "web.token"; }

  static mode_t ModeOf(const fs::path& path) {
    // lstat looks at a link itself, not at its target. The mask drops the file type, so a regular
    // file's 0100600 becomes 0600; a failed lstat gives 0.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  fs::path Dir;
};

TEST_F(WebTokenFile, IsMadePrivateOnceAndReadBackLater) {
  // Even a umask that would leave the file open to all gives 0600.
  const mode_t old = ::umask(0);
  bool created = false;
  std::string error;
  const auto first = LoadOrCreateWebToken(Dir.string(), created, error);
  ::umask(old);
  // Checked only after the umask is back: a failed ASSERT returns at once and would leave umask 0
  // for later tests.
  ASSERT_TRUE(first) << error;
  EXPECT_TRUE(created);
  EXPECT_TRUE(std::regex_match(*first, std::regex("[0-9a-f]{64}"))) << *first;
  EXPECT_EQ(ModeOf(TokenPath()), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1)
      << "nothing but web.token is left";

  // The added slash tries the other spelling of the folder. created is still true here, so the
  // false below has to come from this call.
  const auto again = LoadOrCreateWebToken(Dir.string() + "/", created, error);
  ASSERT_TRUE(again) << error;
  EXPECT_FALSE(created);
  EXPECT_EQ(*again, *first);

  fs::remove(TokenPath());
  const auto fresh = LoadOrCreateWebToken(Dir.string(), created, error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_TRUE(created);
  EXPECT_NE(*fresh, *first);
}

TEST_F(WebTokenFile, TakesATokenTheOperatorWrote) {
  // The unnamed stream closes at the end of this statement, so the text is written before the mode
  // is set. The newline is not part of the expected token.
  std::ofstream(TokenPath()) << "my-own-token.0123456789\n";
  fs::permissions(TokenPath(), fs::perms::owner_read | fs::perms::owner_write);
  bool created = true;
  std::string error;
  const auto token = LoadOrCreateWebToken(Dir.string(), created, error);
  ASSERT_TRUE(token) << error;
  EXPECT_FALSE(created);
  EXPECT_EQ(*token, "my-own-token.0123456789");
}

TEST_F(WebTokenFile, RefusesWhatIsNotAPrivateTokenFile) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path&)> Make;
    const char* Says;  // in the message
  };
  // Captures the pointer, not the text, so good must outlive the cases. chmod sets the exact mode
  // whatever the umask is.
  const auto tokenFile = [](const char* text, mode_t mode) {
    return [text, mode](const fs::path& path) {
      std::ofstream(path) << text;
      ::chmod(path.c_str(), mode);
    };
  };
  const std::string good(64, 'a');
  const TCase cases[] = {
      {"readable by all", tokenFile(good.c_str(), 0644), "mode 0644"},
      {"readable by the group", tokenFile(good.c_str(), 0640), "mode 0640"},
      {"writable by the group", tokenFile(good.c_str(), 0620), "mode 0620"},
      {"empty", tokenFile("", 0600), "holds no token"},
      {"too short", tokenFile("abc", 0600), "holds no token"},
      {"with a space", tokenFile("abcdefgh ijklmnopq", 0600), "holds no token"},
      {"a symbolic link",
       [&](const fs::path& path) {
         // The target is itself a good private file, so only the link can be the reason for
         // refusal.
         tokenFile(good.c_str(), 0600)(path.parent_path() / "elsewhere");
         fs::create_symlink("elsewhere", path);
       },
       "symbolic link"},
      {"a FIFO", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, "not a regular file"},
      {"a directory", [](const fs::path& path) { fs::create_directory(path); },
       "not a regular file"},
  };
  for (const auto& c : cases) {
    // The case before may have left a link or a directory at the token's path.
    fs::remove_all(Dir);
    fs::create_directory(Dir);
    c.Make(TokenPath());
    bool created = true;
    std::string error;
    EXPECT_FALSE(LoadOrCreateWebToken(Dir.string(), created, error)) << c.Name;
    EXPECT_FALSE(created) << c.Name;
    EXPECT_NE(error.find(TokenPath().string()), std::string::npos) << c.Name << ": " << error;
    EXPECT_NE(error.find(c.Says), std::string::npos) << c.Name << ": " << error;
  }
}

TEST_F(WebTokenFile, SaysWhyItCannotBeMade) {
  bool created = true;
  std::string error;
  // The message has to name the folder and carry the system's text for ENOENT.
  const std::string missing = (Dir / "no-such-folder").string();
  EXPECT_FALSE(LoadOrCreateWebToken(missing, created, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace varnel
