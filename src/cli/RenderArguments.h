#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/CliArguments.h"
#include "fst4w/Fst4wPeriod.h"

namespace varnel {

// `varnel-cli render [--settings FILE] [--wspr | --fst4w SECONDS] [--output FILE] [--quiet]`
struct TRenderArguments {
  TSettingsArgument Settings;
  std::string OutputPath;  // empty: DefaultRenderOutput
  bool Wspr = false;       // one WSPR transmission instead of the QRSS cycle
  // One FST4W transmission of this period instead of the QRSS cycle.
  std::optional<TFst4wPeriod> Fst4w;
  bool Quiet = false;
  bool Help = false;
};

// The arguments after "render".
std::variant<TRenderArguments, TUsageError> ParseRenderArguments(
    std::span<const char* const> arguments);

std::string RenderHelpText();

// The file render writes without --output: "Varnel.wav", "Varnel-wspr.wav" with --wspr,
// "Varnel-fst4w.wav" with --fst4w.
std::string RenderOutput(const TRenderArguments& args);

}  // namespace varnel
