/*
 * Creates the temporary file in the target's own directory, so the later rename stays within one
 * directory.
 */
#include "settings/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace varnel {

int CreateFileBeside(const std::string& path, std::string& tempPath) {
  const std::filesystem::path target(path);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  tempPath = (dir / (target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
  if (fd < 0) {
    tempPath.clear();
    return -1;
  }
  struct stat existing {};
  mode_t mode;
  if (::stat(path.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    // Saved because close and unlink may change errno.
    const int error = errno;
    ::close(fd);
    ::unlink(tempPath.c_str());
    tempPath.clear();
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace varnel
