#pragma once

#include <optional>
#include <string>

#include "cli/CliArguments.h"
#include "settings/BeaconState.h"

namespace varnel {

// The beacon as the window would hold it after start-up.
struct TCliBeacon {
  TBeaconState State;
  std::string CwIdText;  // the identification box's text: upper case, never cut
  bool SettingsRead = false;
  std::string LineEndProblem;  // TStartUp::LineEndProblem
};

// Defaults, the settings file and its validation, as at start-up. The default file is
// skipped silently when missing; when it cannot be read whole, a line on stderr says so and
// what was read stands, as in the window. A file named with --settings must be there and be
// read whole: otherwise the error line is returned.
std::optional<std::string> LoadCliBeacon(const TSettingsArgument& settings, TCliBeacon& beacon);

// The beacon does not start on a settings file whose lines it cannot tell apart (LF alone): it
// would send the defaults. Says so on stderr and gives the exit status 1; 0 when the file reads.
int RefuseUnreadSettings(const TCliBeacon& beacon);

}  // namespace varnel
