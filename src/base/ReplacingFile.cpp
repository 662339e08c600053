#include "base/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

#include "base/SystemError.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

constexpr int MaxLinkHops = 40;  // as the kernel allows in one path
constexpr std::size_t CopyBlock = 1 << 20;
// A named temporary file that nobody holds locked and that has not changed for this long was
// left by a process that died while writing it.
constexpr std::time_t StaleSeconds = 60;
constexpr char NameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t RandomLength = 6;

std::string TempPrefix(const std::string& name) { return "." + name + ".varnel-"; }

bool IsTempName(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + RandomLength || entry.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < entry.size(); ++i)
    if (std::string_view(NameCharacters).find(entry[i]) == std::string_view::npos) return false;
  return true;
}

std::string RandomPart() {
  unsigned char bytes[RandomLength] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, GRND_NONBLOCK);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      break;
    }
  }
  // Without the random source the clock still gives a name nobody can plant in advance for
  // sure; linkat refuses a name that exists anyway.
  if (got < sizeof bytes) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                        static_cast<std::uint64_t>(::getpid());
    for (unsigned char& b : bytes) {
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      b = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string part;
  for (unsigned char b : bytes) part += NameCharacters[b % (sizeof NameCharacters - 1)];
  return part;
}

// Follows the symbolic links at `path` to the file they lead to, which need not exist.
bool ResolveLinks(const std::string& path, std::string& target, int& error) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = errno;
        return false;
      }
      break;
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (hops == MaxLinkHops) {
      error = ELOOP;
      return false;
    }
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
      if (n < 0) {
        error = errno;
        return false;
      }
      if (static_cast<std::size_t>(n) < buffer.size()) {
        buffer.resize(static_cast<std::size_t>(n));
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    const fs::path link(std::string(buffer.begin(), buffer.end()));
    current =
        link.is_absolute() ? link.string() : (fs::path(current).parent_path() / link).string();
  }
  target = current;
  return true;
}

// Removes temporary files of ours beside the target that a killed process left: regular files
// of this user, unchanged for a while and locked by nobody (every writer holds a lock on its
// file until it is in place).
void RemoveStale(const std::string& dir, const std::string& name) {
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  const int dirFd = ::dirfd(folder);
  const std::string prefix = TempPrefix(name);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string entryName = entry->d_name;
    if (!IsTempName(entryName, prefix)) continue;
    struct stat named {};
    if (::fstatat(dirFd, entryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() ||
        now - named.st_mtime < StaleSeconds)
      continue;
    const int fd =
        ::openat(dirFd, entryName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dirFd, entryName.c_str(), 0);
    ::close(fd);
  }
  ::closedir(folder);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const char* bytes, std::size_t count, int& error) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TReplacingFile::TReplacingFile(std::string path) : Path(std::move(path)) {}

TReplacingFile::~TReplacingFile() { Discard(); }

void TReplacingFile::FailWith(std::string reason) {
  if (FailureText.empty()) FailureText = std::move(reason);
}

void TReplacingFile::Fail(int error) { FailWith(SystemErrorText(error)); }

bool TReplacingFile::Open() {
  int error = 0;
  if (!ResolveLinks(Path, TargetPath, error)) {
    Fail(error);
    return false;
  }
  mode_t mode = 0;
  struct stat existing {};
  const bool exists = ::lstat(TargetPath.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) {
      Fail(EISDIR);
      return false;
    }
    if (!S_ISREG(existing.st_mode)) {
      FailWith("not a regular file");
      return false;
    }
    mode = existing.st_mode & 0777;
  } else if (errno != ENOENT) {
    Fail(errno);
    return false;
  } else {
    mode = NewFileMode();
  }

  const fs::path target(TargetPath);
  Dir = target.has_parent_path() ? target.parent_path().string() : ".";
  Name = target.filename().string();
  RemoveStale(Dir, Name);
  if (!MakeUnnamed(Dir) && (Failed() || !MakeNamed(Dir))) return false;
  // Held until the file is in place: it tells a file being written from one left by a killed
  // writer.
  ::flock(Fd, LOCK_EX | LOCK_NB);
  // Only root may give the new file the old one's owner; anyone else's refusal leaves the file
  // theirs, as every file they write is, and is no failure.
  if (exists) {
    [[maybe_unused]] const int given = ::fchown(Fd, existing.st_uid, existing.st_gid);
  }
  if (::fchmod(Fd, mode) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  return true;
}

// An unnamed file in the target's directory (O_TMPFILE), named only at Commit through
// /proc/self/fd. False without a failure when the system or the file system cannot do it.
bool TReplacingFile::MakeUnnamed(const std::string& dir) {
  if (::access("/proc/self/fd", X_OK) != 0) return false;
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Kernels and file systems without unnamed files answer with one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
    return false;
  }
  Fd = fd;
  Unnamed = true;
  return true;
}

bool TReplacingFile::MakeNamed(const std::string& dir) {
  std::string temp = (fs::path(dir) / (TempPrefix(Name) + "XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail(errno);
    return false;
  }
  Fd = fd;
  TempPath = temp;
  return true;
}

// Gives the unnamed file a fresh name of ours beside the target, for the rename.
bool TReplacingFile::NameUnnamed() {
  const std::string source = "/proc/self/fd/" + std::to_string(Fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = (fs::path(Dir) / (TempPrefix(Name) + RandomPart())).string();
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      TempPath = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  Fail(errno);
  return false;
}

bool TReplacingFile::Commit() {
  if (Fd < 0) {
    if (!Failed()) Fail(EBADF);
    Discard();
    return false;
  }
  if (!Failed() && ::fsync(Fd) != 0) Fail(errno);
  if (!Failed() && Unnamed) NameUnnamed();
  const int fd = Fd;
  Fd = -1;
  if (::close(fd) != 0 && !Failed()) {
    Fail(errno);
    CloseError = true;
  }
  if (!Failed() && std::rename(TempPath.c_str(), TargetPath.c_str()) != 0) Fail(errno);
  if (Failed()) {
    Discard();
    return false;
  }
  TempPath.clear();
  return true;
}

void TReplacingFile::Discard() {
  if (Fd >= 0) {
    ::close(Fd);
    Fd = -1;
  }
  if (!TempPath.empty()) {
    ::unlink(TempPath.c_str());
    TempPath.clear();
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string CopyFileReplacing(const std::string& from, const std::string& to) {
  const int source = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (source < 0) return from + ": " + SystemErrorText(errno);
  struct stat info {};
  std::string failure;
  if (::fstat(source, &info) != 0) {
    failure = from + ": " + SystemErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    failure = from + ": not a regular file";
  } else if (SameFile(from, to)) {
    failure = to + ": the file being copied";
  } else {
    TReplacingFile copy(to);
    if (copy.Open()) {
      std::vector<char> block(CopyBlock);
      for (;;) {
        const ssize_t n = ::read(source, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          failure = from + ": " + SystemErrorText(errno);
          break;
        }
        int error = 0;
        if (n == 0) break;
        if (!WriteAll(copy.Descriptor(), block.data(), static_cast<std::size_t>(n), error)) {
          copy.Fail(error);
          break;
        }
      }
    }
    if (failure.empty() && !copy.Commit()) failure = to + ": " + copy.Reason();
  }
  ::close(source);
  return failure;
}

}  // namespace varnel
