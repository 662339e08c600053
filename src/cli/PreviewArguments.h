#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/CliArguments.h"
#include "preview/Preview.h"

namespace varnel {

// `varnel-cli preview [--settings FILE] [--output FILE.png] [--frame-minutes N] [--from MIN]
// [--span LOW:HIGH] [--dial MHZ] [--snr DB] [--seed N] [--size WxH] [--bare]`
struct TPreviewArguments {
  TSettingsArgument Settings;
  std::string OutputPath = "Varnel.png";
  TPreviewOptions Preview;
  std::optional<double> DialMhz;
  bool Bare = false;
  bool Help = false;
};

// The arguments after "preview".
std::variant<TPreviewArguments, TUsageError> ParsePreviewArguments(
    std::span<const char* const> arguments);

std::string PreviewHelpText();

}  // namespace varnel
