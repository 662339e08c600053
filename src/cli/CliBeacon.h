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
};

// Defaults, the settings file and its validation, as at start-up. The default file is
// skipped silently when missing; a file named with --settings must be there and readable.
// Returns the error line otherwise.
std::optional<std::string> LoadCliBeacon(const TSettingsArgument& settings, TCliBeacon& beacon);

}  // namespace varnel
