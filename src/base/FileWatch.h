#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varnel {

// Tells a running beacon that a file it depends on (its settings, the wave file it was told to
// keep) may have changed. Each file is watched through its folder (inotify), not itself: the
// window and most editors write a new file and rename it over the old one, which a watch on the
// old file would never see. A file that is a symbolic link is watched in the folder of the file
// it leads to as well.
//
// The watch never waits: its descriptor becomes readable when something happened, for the run
// to wake on beside its timer, and TakeChanges reads what it was.
class TFileWatch {
 public:
  TFileWatch();
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // Watches the file at `path`; its number in TChanges::Changed (0, 1, ... in the order
  // added). False, with Error() naming the folder and the system's error, when its folder
  // cannot be watched.
  bool Add(const std::string& path);
  const std::string& Error() const { return Problem; }
  // Readable when events wait (close-on-exec, non-blocking); -1 without a watch.
  int Descriptor() const { return Fd; }

  struct TChanges {
    std::vector<bool> Changed;  // per file: written, replaced, created or removed
    bool FolderGone = false;    // the first file's folder was removed or moved away
    bool Any() const;
  };
  // Reads the events that wait, without waiting.
  TChanges TakeChanges();
  // The first file's folder is removed, looked at now: a folder that something still holds
  // (an unnamed file made in it) says nothing of its own removal until it is let go.
  bool FolderRemoved() const;

 private:
  struct TWatched {
    int Wd = -1;
    std::string Dir;
    std::string Name;  // the file in that folder whose changes count
    std::size_t File;  // its number
  };

  bool Watch(const std::string& path, std::size_t file);

  std::string Problem;
  int Fd = -1;
  int FolderFd = -1;  // the first file's folder (O_PATH)
  std::size_t Files = 0;
  std::vector<TWatched> Watched;  // the first file's folder first
};

}  // namespace varnel
