#pragma once

#include <string>
#include <variant>

#include "cli/CliArguments.h"

namespace varnel {

// `varnel-cli render [--settings FILE] [--wspr] [--output FILE] [--quiet]`
struct TRenderArguments {
  TSettingsArgument Settings;
  std::string OutputPath;  // empty: DefaultRenderOutput
  bool Wspr = false;       // one WSPR transmission instead of the QRSS cycle
  bool Quiet = false;
  bool Help = false;
};

// The arguments after "render".
std::variant<TRenderArguments, TUsageError> ParseRenderArguments(
    std::span<const char* const> arguments);

std::string RenderHelpText();

// The file render writes without --output: "Varnel.wav", or "Varnel-wspr.wav" with --wspr.
std::string RenderOutput(const TRenderArguments& args);

}  // namespace varnel
