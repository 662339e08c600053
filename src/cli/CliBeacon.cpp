#include "cli/CliBeacon.h"

#include <cstdio>

#include "base/VisibleText.h"
#include "settings/SettingsFile.h"

namespace varnel {

std::optional<std::string> LoadCliBeacon(const TSettingsArgument& settings, TCliBeacon& beacon) {
  const std::string& path = settings.Path;
  const TStartUp startUp = StartUpState(beacon.State, path);
  if (settings.Given) {
    // A file the user named must be there and be read whole.
    switch (startUp.ReadFailure) {
      case TReadFailure::None:
        break;
      case TReadFailure::Missing:
        return "varnel-cli: settings file \"" + path + "\" does not exist";
      case TReadFailure::Directory:
        return "varnel-cli: settings file \"" + path + "\" is a directory";
      default:
        return "varnel-cli: cannot read settings file \"" + path + "\": " + startUp.ReadReason;
    }
  } else if (!startUp.ReadError.empty()) {
    // The default file in a bad state: said, and the beacon goes on as the window would.
    std::fprintf(stderr, "varnel-cli: %s; the settings not read keep their defaults\n",
                 VisibleText(startUp.ReadError).c_str());
  }
  // A line ignored is quoted in the warning: its control bytes are shown, never sent.
  for (const std::string& warning : startUp.Warnings)
    std::fprintf(stderr, "varnel-cli: %s\n", VisibleText(warning).c_str());
  beacon.CwIdText = startUp.CwIdText;
  beacon.SettingsRead = startUp.SettingsRead;
  beacon.LineEndProblem = startUp.LineEndProblem;
  return std::nullopt;
}

int RefuseUnreadSettings(const TCliBeacon& beacon) {
  if (beacon.LineEndProblem.empty()) return 0;
  std::fprintf(stderr, "varnel-cli: the beacon does not start on its defaults\n");
  return 1;
}

}  // namespace varnel
