#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace varnel {

// The file in a station folder that the beacon running there holds locked, with its pid.
inline constexpr char FolderLockName[] = ".varnel-beacon.lock";

// One beacon per station folder: a running beacon holds an open-file-description lock on the
// folder's lock file, which the kernel releases when the process ends however it ends (SIGKILL
// too), so a lock is never left behind by a dead beacon. The lock is of the kind another
// process can look at without taking it (F_OFD_GETLK), so the window can tell that a beacon
// runs without ever stopping one from starting.
class TFolderLock {
 public:
  ~TFolderLock();  // removes the lock file and lets the lock go
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  const std::string& Path() const { return LockPath; }

 private:
  friend struct TFolderLockTaking TakeFolderLock(const std::string& dir);
  TFolderLock(std::string path, int fd) : LockPath(std::move(path)), Fd(fd) {}

  std::string LockPath;
  int Fd = -1;
};

// What taking a folder's lock gave: the lock, the pid of the beacon that holds it already, or
// the reason it could not be taken (naming the lock file and the system's error).
struct TFolderLockTaking {
  std::unique_ptr<TFolderLock> Lock;
  std::optional<pid_t> HeldBy;
  std::string Error;
};

// Takes the lock of folder `dir` for this process and writes its pid into the lock file.
TFolderLockTaking TakeFolderLock(const std::string& dir);

// The pid of the beacon that holds the lock of folder `dir`, looked at without taking it;
// nothing when no beacon holds it (or there is no lock file). The pid is 0 when the holder has
// not yet written it.
std::optional<pid_t> FolderLockHolder(const std::string& dir);

}  // namespace varnel
