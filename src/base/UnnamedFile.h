#pragma once

#include <memory>
#include <string>

namespace varnel {

// A file with no name in any folder, so nothing else can open, replace or remove it, and it
// goes when the process ends, however it ends. It is made in the folder asked for (O_TMPFILE),
// else in /tmp, else in memory (memfd) where no file system can hold one. Programs that want a
// path (a sound device opening a file by name) reach it as /proc/self/fd/N.
class TUnnamedFile {
 public:
  // Nothing, with the reasons in `error`, when none of the three places can hold one.
  static std::unique_ptr<TUnnamedFile> Make(const std::string& dir, std::string& error);
  ~TUnnamedFile();
  TUnnamedFile(const TUnnamedFile&) = delete;
  TUnnamedFile& operator=(const TUnnamedFile&) = delete;

  // Open for reading and writing, close-on-exec.
  int Descriptor() const { return Fd; }
  // "/proc/self/fd/N": a name this process, and only it, can open the file by.
  std::string PathInProcess() const;
  // Where the bytes live, for the log: "an unnamed file in /srv/30m", "memory".
  const std::string& Where() const { return Place; }

 private:
  TUnnamedFile(int fd, std::string place) : Fd(fd), Place(std::move(place)) {}

  int Fd = -1;
  std::string Place;
};

}  // namespace varnel
