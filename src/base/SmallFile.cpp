#include "base/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/SystemError.h"

namespace varnel {

namespace {

void Fail(TSmallFile& file, const std::string& path, TReadFailure failure, std::string reason) {
  file.Failure = failure;
  file.Reason = std::move(reason);
  file.Error = "Cannot read \"" + path + "\": " + file.Reason;
}

void FailSystem(TSmallFile& file, const std::string& path, int error) {
  Fail(file, path, error == ENOENT ? TReadFailure::Missing : TReadFailure::System,
       SystemErrorText(error));
}

// Whether the kind of file is one to read; fills the failure when not.
bool Readable(TSmallFile& file, const std::string& path, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return true;
  if (S_ISDIR(info.st_mode))
    Fail(file, path, TReadFailure::Directory, SystemErrorText(EISDIR));
  else
    Fail(file, path, TReadFailure::NotRegular, "not a regular file");
  return false;
}

}  // namespace

TSmallFile ReadSmallFile(const std::string& path, std::size_t limit) {
  TSmallFile file;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    FailSystem(file, path, errno);
    return file;
  }
  if (!Readable(file, path, info)) return file;
  // Without blocking: the name may have become a FIFO since the look above.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    FailSystem(file, path, errno);
    return file;
  }
  if (::fstat(fd, &info) != 0) {
    FailSystem(file, path, errno);
  } else if (Readable(file, path, info)) {
    // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
    file.Bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < file.Bytes.size()) {
      const ssize_t n = ::read(fd, file.Bytes.data() + got, file.Bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        FailSystem(file, path, errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > limit) {
      got = limit;
      Fail(file, path, TReadFailure::TooLarge, "longer than " + std::to_string(limit) + " bytes");
    }
    file.Bytes.resize(got);
    file.Bytes.shrink_to_fit();
  }
  ::close(fd);
  return file;
}

}  // namespace varnel
