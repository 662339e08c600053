#pragma once

#include <string>

#include "cli/CheckArguments.h"
#include "cli/CliBeacon.h"

namespace varnel {

// `varnel-cli check`: the beacon and how each message fits its cycle.
int RunCheck(const TCheckArguments& args);

// One JSON object: the parameters, the identification and its timing, and the eight slots.
std::string CheckJson(const TCliBeacon& beacon);

// The same as a table for people.
std::string CheckTable(const TCliBeacon& beacon, const std::string& settingsPath);

}  // namespace varnel
