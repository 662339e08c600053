/*
 * Settles which folder the window works in, in three steps: gather the facts about the start
 * folder, choose from them, then change into the choice. Choosing uses only the facts it is given,
 * while gathering and entering deal with the process and the disk. A failure to enter is reported
 * as text beside the folder that stays in use.
 */
#include "settings/WorkFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace varnel {

namespace fs = std::filesystem;

namespace {

bool Absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

}  // namespace

std::string DataFolder(const std::string& home, const std::optional<std::string>& xdgDataHome) {
  if (xdgDataHome && Absolute(*xdgDataHome)) return (fs::path(*xdgDataHome) / "varnel").string();
  if (Absolute(home)) return (fs::path(home) / ".local/share/varnel").string();
  return {};
}

TWorkFolder ChooseWorkFolder(const TStartFolder& start) {
  const TWorkFolder here{start.CurrentDir, false};
  // A settings file outweighs the other facts: even home or a read-only folder is kept when it
  // holds one.
  if (start.HoldsSettings && !start.CurrentDir.empty()) return here;
  if (start.Writable && !start.IsHome && !start.CurrentDir.empty()) return here;
  const std::string data = DataFolder(start.Home, start.XdgDataHome);
  // Nowhere better to go: stay where the window was started, as it always has.
  if (data.empty()) return here;
  return {data, true};
}

TStartFolder ReadStartFolder() {
  TStartFolder start;
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  // When the current folder cannot be read, CurrentDir stays empty, which skips the checks below
  // and rules out both early choices of ChooseWorkFolder.
  if (!ec) start.CurrentDir = current.string();

  // An empty HOME counts as unset and falls through to the password database.
  if (const char* home = std::getenv("HOME"); home && *home) {
    start.Home = home;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    start.Home = entry->pw_dir;
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) start.XdgDataHome = std::string(xdg);

  if (!start.CurrentDir.empty()) {
    // Making a file in a folder takes both write and search permission on it.
    start.Writable = ::access(start.CurrentDir.c_str(), W_OK | X_OK) == 0;
    // Compares the folders themselves, not their spelling, so home reached through a symbolic link
    // is still home. A comparison that fails counts as not home.
    start.IsHome = !start.Home.empty() && fs::equivalent(current, start.Home, ec) && !ec;
    ec.clear();
    start.HoldsSettings = fs::exists(current / "Varnel.set", ec);
  }
  return start;
}

TEnteredFolder EnterWorkFolder(const TStartFolder& start) {
  const TWorkFolder chosen = ChooseWorkFolder(start);
  if (chosen.Dir.empty() || chosen.Dir == start.CurrentDir) return {start.CurrentDir, {}};
  std::error_code ec;
  if (chosen.DataFolder && !fs::is_directory(chosen.Dir, ec)) {
    // The data home as usual; the program's own folder private to its user.
    fs::create_directories(fs::path(chosen.Dir).parent_path(), ec);
    // A folder that appeared since the check above is fine. If the name belongs to something else,
    // the change of folder below fails and gives the reason.
    if (!ec && ::mkdir(chosen.Dir.c_str(), 0700) != 0 && errno != EEXIST)
      ec = std::error_code(errno, std::generic_category());
  }
  if (!ec) fs::current_path(chosen.Dir, ec);
  if (ec) return {start.CurrentDir, "could not use the folder " + chosen.Dir + ": " + ec.message()};
  return {chosen.Dir, {}};
}

}  // namespace varnel
