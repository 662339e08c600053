#include "cli/CliBeacon.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "settings/SettingsFile.h"

namespace varnel {

std::optional<std::string> LoadCliBeacon(const TSettingsArgument& settings, TCliBeacon& beacon) {
  if (settings.Given) {
    const std::string& path = settings.Path;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return "varnel-cli: settings file \"" + path + "\" does not exist";
      return "varnel-cli: cannot read settings file \"" + path + "\": " + ::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) return "varnel-cli: settings file \"" + path + "\" is a directory";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return "varnel-cli: cannot read settings file \"" + path + "\": " + ::strerror(errno);
    ::close(fd);
  }
  const TStartUp startUp = StartUpState(beacon.State, settings.Path);
  beacon.CwIdText = startUp.CwIdText;
  beacon.SettingsRead = startUp.SettingsRead;
  return std::nullopt;
}

}  // namespace varnel
