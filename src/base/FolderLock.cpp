#include "base/FolderLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "base/SystemError.h"

namespace varnel {

namespace {

// A holder writes its pid just after it takes the lock; a look in between waits this long.
constexpr auto PidWait = std::chrono::milliseconds(200);
constexpr auto PidPoll = std::chrono::milliseconds(5);
// Rounds of taking when the file taken was removed by a holder that was ending.
constexpr int TakeAttempts = 20;

std::string LockPathIn(const std::string& dir) {
  return (dir.empty() ? std::string(".") : dir) + "/" + FolderLockName;
}

flock WholeFile(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// The pid in the lock file, 0 when it holds none yet.
pid_t PidIn(int fd) {
  char text[24] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  const long pid = std::strtol(text, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

pid_t HolderPid(int fd) {
  const auto until = std::chrono::steady_clock::now() + PidWait;
  for (;;) {
    const pid_t pid = PidIn(fd);
    if (pid != 0 || std::chrono::steady_clock::now() > until) return pid;
    std::this_thread::sleep_for(PidPoll);
  }
}

bool SameInode(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

TFolderLock::~TFolderLock() {
  // Removed while still held, so no one can take the lock on a file that is about to go.
  ::unlink(LockPath.c_str());
  ::close(Fd);
}

TFolderLockTaking TakeFolderLock(const std::string& dir) {
  const std::string path = LockPathIn(dir);
  TFolderLockTaking taking;
  for (int attempt = 0; attempt < TakeAttempts; ++attempt) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      taking.Error = path + ": " + SystemErrorText(errno);
      return taking;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      taking.Error = path + ": not a regular file";
      ::close(fd);
      return taking;
    }
    flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      if (errno != EAGAIN && errno != EACCES) {
        taking.Error = path + ": " + SystemErrorText(errno);
      } else {
        taking.HeldBy = HolderPid(fd);
      }
      ::close(fd);
      return taking;
    }
    // A holder that was ending removed the file after this open: take the new one.
    if (!SameInode(fd, path)) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      taking.Error = path + ": " + SystemErrorText(errno);
      ::unlink(path.c_str());
      ::close(fd);
      return taking;
    }
    taking.Lock.reset(new TFolderLock(path, fd));
    return taking;
  }
  taking.Error = path + ": removed again and again while it was being locked";
  return taking;
}

std::optional<pid_t> FolderLockHolder(const std::string& dir) {
  const std::string path = LockPathIn(dir);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<pid_t> holder;
  struct stat info {};
  flock lock = WholeFile(F_WRLCK);
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 &&
      lock.l_type != F_UNLCK)
    holder = HolderPid(fd);
  ::close(fd);
  return holder;
}

}  // namespace varnel
