/*
 * Finds the web token in its file, or makes one when the file is not there. LoadOrCreateWebToken
 * looks at the path and goes either to ReadToken, which checks the file before taking its text, or
 * to MakeToken, which writes a complete file under a temporary name and links it to the real one.
 * When another process links first, control falls back to ReadToken, so both end up with the same
 * token. A file that fails a check is reported and left as it is, never replaced.
 */
#include "web/WebToken.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/SystemError.h"

namespace varnel {

namespace {

// Written as two hexadecimal digits a byte, this gives a token of 64 characters, within the limits
// below.
constexpr std::size_t TokenBytes = 32;
constexpr std::size_t TokenMinLength = 16;
constexpr std::size_t TokenMaxLength = 256;

// The characters of RFC 6750's b64token.
bool TokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=';
}

// Owns a descriptor and closes it on every return path; a negative one, from a failed open, is
// left alone.
class TFd {
 public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd; }
  // Hands the descriptor to the caller and leaves -1, so the destructor does not close it a second
  // time.
  int Release() { return std::exchange(Fd, -1); }

 private:
  int Fd;
};

std::optional<std::string> RandomToken(std::string& reason) {
  std::uint8_t bytes[TokenBytes];
  std::size_t got = 0;
  // getrandom may be interrupted by a signal or bring fewer bytes than asked, so the loop goes on
  // from what it has.
  while (got < TokenBytes) {
    const ssize_t n = getrandom(bytes + got, TokenBytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = "no random bytes: " + SystemErrorText(errno);
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (std::uint8_t b : bytes) {
    // Two digits and the terminating zero.
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// Goes on after a short write or an interrupted one; on false, errno still holds the reason from
// write.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the token under a name of its own and links it into place: Exists when a web.token
// came first, Failed with the reason in `error`.
enum class TMade { Made, Exists, Failed };

TMade MakeToken(const std::string& path, std::string& token, std::string& error) {
  std::string reason;
  const auto fresh = RandomToken(reason);
  if (!fresh) {
    error = "cannot make the web token " + path + ": " + reason;
    return TMade::Failed;
  }
  // In the same folder as the real file, since a hard link cannot cross file systems. The process
  // number keeps two processes starting together from sharing the name.
  const std::string temp = path + ".new-" + std::to_string(::getpid());
  ::unlink(temp.c_str());  // a leftover of a killed start of this process number
  // O_EXCL makes the open fail if the name exists, so the token goes only into a file created
  // here.
  TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.Get() < 0) {
    error = "cannot make the web token " + temp + ": " + SystemErrorText(errno);
    return TMade::Failed;
  }
  // The mode is set outright: a umask may only take bits away, but the file must be 0600.
  const bool written =
      ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), *fresh + "\n") && ::fsync(fd.Get()) == 0;
  // Kept now because the close that follows may overwrite errno.
  const int writeError = errno;
  // Closed by hand, not by the destructor, because a failed close can also mean that the data was
  // not written.
  const bool closed = ::close(fd.Release()) == 0;
  if (!written || !closed) {
    error =
        "cannot write the web token " + temp + ": " + SystemErrorText(written ? errno : writeError);
    ::unlink(temp.c_str());
    return TMade::Failed;
  }
  // link() never replaces: a web.token made meanwhile by another start wins.
  const int linked = ::link(temp.c_str(), path.c_str());
  // Kept before the unlink, which may set errno itself. The unlink removes only the temporary
  // name; after a successful link the file lives on under path.
  const int linkError = errno;
  ::unlink(temp.c_str());
  if (linked != 0) {
    if (linkError == EEXIST) return TMade::Exists;
    error = "cannot make the web token " + path + ": " + SystemErrorText(linkError);
    return TMade::Failed;
  }
  // Handed out only once the file stands under its real name, so a caller never gets a token that
  // was not stored.
  token = *fresh;
  return TMade::Made;
}

std::optional<std::string> ReadToken(const std::string& path, std::string& error) {
  // O_NOFOLLOW refuses a symbolic link, O_NONBLOCK keeps a FIFO from waiting for a writer.
  TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    error = errno == ELOOP ? "the web token " + path + " is a symbolic link, not a regular file"
                           : "cannot read the web token " + path + ": " + SystemErrorText(errno);
    return std::nullopt;
  }
  struct stat info {};
  // Asks about the open descriptor, not the path, so the checks below hold for the very file that
  // is read, even if the path is replaced meanwhile.
  if (::fstat(fd.Get(), &info) != 0) {
    error = "cannot read the web token " + path + ": " + SystemErrorText(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "the web token " + path + " is not a regular file";
    return std::nullopt;
  }
  if (info.st_uid != ::geteuid()) {
    error = "the web token " + path + " belongs to another user (uid " +
            std::to_string(info.st_uid) + ")";
    return std::nullopt;
  }
  // Any permission bit for group or others refuses the file: 0640 leaves 040 and fails, while 0600
  // and 0400 leave 0.
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    error = "the web token " + path + " is open to group or others (mode " + mode +
            "); make it private with: chmod 600 " + path;
    return std::nullopt;
  }
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read the web token " + path + ": " + SystemErrorText(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Keeps a large file from being read whole: there is no further read once the text is past 258
    // bytes, the longest token and two characters for a line ending.
    if (text.size() > TokenMaxLength + 2) break;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // An empty file fails here on its length; a space or line break inside the text fails in the
  // loop, since only trailing ones were removed.
  bool valid = text.size() >= TokenMinLength && text.size() <= TokenMaxLength;
  for (char c : text) valid = valid && TokenCharacter(c);
  if (!valid) {
    error = "the web token " + path +
            " holds no token (16 to 256 letters, digits or -._~+/=); delete it and a new one is "
            "made at the next start";
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::string WebTokenPath(const std::string& folder) {
  // Without a folder the bare name is relative to the working directory; adding the slash here
  // would point at the root.
  if (folder.empty()) return WebTokenFileName;
  return folder.back() == '/' ? folder + WebTokenFileName : folder + "/" + WebTokenFileName;
}

std::optional<std::string> LoadOrCreateWebToken(const std::string& folder, bool& created,
                                                std::string& error) {
  created = false;
  const std::string path = WebTokenPath(folder);
  struct stat info {};
  // lstat looks at a symbolic link itself, so a dangling one counts as present and goes on to
  // ReadToken, which refuses it.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = "cannot read the web token " + path + ": " + SystemErrorText(errno);
      return std::nullopt;
    }
    std::string token;
    switch (MakeToken(path, token, error)) {
      case TMade::Made:
        created = true;
        return token;
      case TMade::Failed:
        return std::nullopt;
      case TMade::Exists:
        break;  // another start made it first: read theirs
    }
  }
  return ReadToken(path, error);
}

}  // namespace varnel
