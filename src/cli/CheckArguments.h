#pragma once

#include <string>
#include <variant>

#include "cli/CliArguments.h"

namespace varnel {

// `varnel-cli check [--settings FILE] [--json]`
struct TCheckArguments {
  TSettingsArgument Settings;
  bool Json = false;
  bool Help = false;
};

// The arguments after "check".
std::variant<TCheckArguments, TUsageError> ParseCheckArguments(
    std::span<const char* const> arguments);

std::string CheckHelpText();

}  // namespace varnel
