/*
 * Keeps the beacon's pause as a file whose mere presence is the state. StationPaused only looks
 * for the name, while KeepStationPaused creates or removes it and passes any system error back as
 * text.
 */
#include "cli/StationPause.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/ReplacingFile.h"
#include "base/SystemError.h"

namespace varnel {

std::string PausedFilePath(const std::string& folder) { return folder + "/" + PausedFileName; }

bool StationPaused(const std::string& folder) {
  struct stat info {};
  // lstat does not follow links, so a dangling link still counts as paused. Of the errors, only
  // ENOENT means not paused; a refused folder search, for example, reads as paused.
  return ::lstat(PausedFilePath(folder).c_str(), &info) == 0 || errno != ENOENT;
}

std::optional<std::string> KeepStationPaused(const std::string& folder, bool paused,
                                             const std::string& note) {
  const std::string path = PausedFilePath(folder);
  if (!paused) {
    // A file that is already gone counts as removed, so resuming twice succeeds.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return "cannot remove \"" + path + "\": " + SystemErrorText(errno);
  }
  TReplacingFile file(path);
  if (file.Open()) {
    const std::string text = note + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(file.Descriptor(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        file.Fail(errno);
        break;
      }
      // A write may take only part of the text, so the loop goes on from what was taken.
      done += static_cast<std::size_t>(n);
    }
  }
  // Reached also when Open failed or a write was given up, so one return reports each failure.
  if (file.Commit()) return std::nullopt;
  return "cannot write \"" + path + "\": " + file.Reason();
}

}  // namespace varnel
