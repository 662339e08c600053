#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "cli/CliArguments.h"
#include "preview/Preview.h"

namespace varnel {

// `varnel-cli preview [--settings FILE] [--output FILE.png] [--at UTC | --from MIN]
// [--frame SECONDS] [--offset SECONDS] [--frame-minutes N] [--span LOW:HIGH] [--dial MHZ]
// [--range LOW:HIGH] [--resolution HZ] [--snr DB] [--seed N] [--size WxH] [--bare]`
struct TPreviewArguments {
  TSettingsArgument Settings;
  std::string OutputPath = "Varnel.png";
  // Preview.FromMinutes, PeriodSeconds and OriginUtcMs come from the settings' cycle and the
  // clock (PlacePreview); the rest straight from the options.
  TPreviewOptions Preview;
  std::optional<std::int64_t> AtUtcMs;  // --at: the picture's start, ms since 1970 UTC
  bool FromGiven = false;               // --from: minutes of the run, off the clock
  // The beacon's frame rule, as `varnel-cli beacon` takes it.
  std::optional<std::int64_t> FrameSeconds;  // none: the cycle length; 0: no frame
  std::int64_t OffsetSeconds = 0;
  std::optional<double> DialMhz;
  bool Bare = false;
  bool Help = false;
};

// An ISO 8601 date and time, "2026-12-16T18:10:00Z" (seconds, their fraction and the zone may
// be left out; a time without a zone is UTC; "+01:00" names another), as milliseconds since
// 1970-01-01 00:00 UTC; none when the text is not one, or before 1970 or after 9999.
std::optional<std::int64_t> ParseUtc(std::string_view text);

// The arguments after "preview".
std::variant<TPreviewArguments, TUsageError> ParsePreviewArguments(
    std::span<const char* const> arguments);

std::string PreviewHelpText();

}  // namespace varnel
