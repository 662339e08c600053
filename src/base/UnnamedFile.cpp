/*
 * Make tries the places in turn and hands the first descriptor it gets to an object that owns it
 * until destruction. As the file has no name, its storage goes with the last descriptor or
 * mapping.
 */
#include "base/UnnamedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "base/SystemError.h"

namespace varnel {

std::unique_ptr<TUnnamedFile> TUnnamedFile::Make(const std::string& dir, std::string& error) {
  const std::string folder = dir.empty() ? "." : dir;
  error.clear();
  for (const std::string& place : {folder, std::string("/tmp")}) {
    const int fd = ::open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
      return std::unique_ptr<TUnnamedFile>(new TUnnamedFile(fd, "an unnamed file in " + place));
    error += (error.empty() ? "" : "; ") + place + ": " + SystemErrorText(errno);
    // When the folder asked for is /tmp itself, a second try would only repeat the same reason.
    if (place == "/tmp") break;
  }
  const int fd = ::memfd_create("varnel-cycle", MFD_CLOEXEC);
  if (fd >= 0) {
    // Memory worked, so the reasons gathered from the folders are dropped.
    error.clear();
    return std::unique_ptr<TUnnamedFile>(new TUnnamedFile(fd, "memory"));
  }
  error += "; memory: " + SystemErrorText(errno);
  return nullptr;
}

TUnnamedFile::~TUnnamedFile() { ::close(Fd); }

std::string TUnnamedFile::PathInProcess() const { return "/proc/self/fd/" + std::to_string(Fd); }

}  // namespace varnel
