#pragma once

#include <string>
#include <variant>

#include "cli/CliArguments.h"

namespace varnel {

// `varnel-cli render [--settings FILE] [--output FILE] [--quiet]`
struct TRenderArguments {
  TSettingsArgument Settings;
  std::string OutputPath = "Varnel.wav";
  bool Quiet = false;
  bool Help = false;
};

// The arguments after "render".
std::variant<TRenderArguments, TUsageError> ParseRenderArguments(
    std::span<const char* const> arguments);

std::string RenderHelpText();

}  // namespace varnel
