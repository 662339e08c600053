#include "base/FileWatch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "base/SystemError.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// What becomes of a file in a folder: finished writing, renamed into place or away, made or
// removed. A write still in progress (IN_MODIFY) is left for its close.
constexpr std::uint32_t FileEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
constexpr std::uint32_t FolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

bool TFileWatch::TChanges::Any() const {
  for (bool changed : Changed)
    if (changed) return true;
  return FolderGone;
}

TFileWatch::TFileWatch() {
  Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Fd < 0) Problem = "cannot watch files: " + SystemErrorText(errno);
}

TFileWatch::~TFileWatch() {
  if (Fd >= 0) ::close(Fd);
  if (FolderFd >= 0) ::close(FolderFd);
}

bool TFileWatch::Add(const std::string& path) {
  if (Fd < 0) return false;
  const std::size_t file = Files++;
  if (!Watch(path, file)) return false;
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    const fs::path target = fs::weakly_canonical(path, ec);
    if (!ec && !Watch(target.string(), file)) return false;
  }
  return true;
}

bool TFileWatch::Watch(const std::string& path, std::size_t file) {
  const fs::path named(path);
  TWatched watched;
  watched.Dir = named.has_parent_path() ? named.parent_path().string() : ".";
  watched.Name = named.filename().string();
  watched.File = file;
  const bool first = Watched.empty();
  // A second watch on the same folder adds to the first instead of replacing it.
  watched.Wd = ::inotify_add_watch(Fd, watched.Dir.c_str(),
                                   FileEvents | IN_ONLYDIR | (first ? FolderEvents : IN_MASK_ADD));
  if (watched.Wd < 0) {
    Problem = "cannot watch the folder " + watched.Dir + ": " + SystemErrorText(errno);
    return false;
  }
  if (first) FolderFd = ::open(watched.Dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  Watched.push_back(std::move(watched));
  return true;
}

bool TFileWatch::FolderRemoved() const {
  // Its count of links says it at once.
  struct stat folder {};
  return FolderFd >= 0 && ::fstat(FolderFd, &folder) == 0 && folder.st_nlink == 0;
}

TFileWatch::TChanges TFileWatch::TakeChanges() {
  TChanges changes;
  changes.Changed.assign(Files, false);
  if (Fd < 0) return changes;
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool read = false;
  for (;;) {
    const ssize_t n = ::read(Fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    read = true;
    for (const char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      // Events were lost: whatever they were, every file is looked at again.
      if (event->mask & IN_Q_OVERFLOW) changes.Changed.assign(Files, true);
      for (const TWatched& w : Watched) {
        if (event->wd != w.Wd) continue;
        if ((event->mask & FolderEvents) && w.Wd == Watched.front().Wd) changes.FolderGone = true;
        if ((event->mask & FileEvents) && event->len > 0 && w.Name == event->name)
          changes.Changed[w.File] = true;
      }
    }
  }
  if (read && FolderRemoved()) changes.FolderGone = true;
  return changes;
}

}  // namespace varnel
