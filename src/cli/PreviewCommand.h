#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/PreviewArguments.h"

namespace varnel {

// Where the picture lies in the beacon's run, the one place that decides which cycles it
// shows: with --from, minutes of the run off the clock; otherwise on the UTC clock, the cycles
// starting by the beacon's frame rule (--frame, --offset), the picture at --at or at the start
// of the frame sounding at `nowUtcMs` (or of the next). Sets the options' FromMinutes,
// PeriodSeconds and OriginUtcMs; returns the problem when the frame rule cannot run.
std::optional<std::string> PlacePreview(const TPreviewArguments& args, int cycleSeconds,
                                        std::int64_t nowUtcMs, TPreviewOptions& options);

// The same for a beacon with a timetable: the entries say which transmission sounds when. The
// picture starts at --at, or at the start of the frame now sounding (frames of the picture's
// length from 00:00 UTC); every transmission that reaches into it is in the options'
// Transmissions. Without `dialMhz` given, the dial becomes the first one an entry in the picture
// sets. Returns the problem (--from, --frame and --offset have no use with a timetable).
std::optional<std::string> PlaceTimetable(const TPreviewArguments& args, const TBeaconState& state,
                                          const std::string& cwIdText, std::int64_t nowUtcMs,
                                          TPreviewOptions& options, std::optional<double>& dialMhz);

// `varnel-cli preview`: the grabber's picture of the beacon, without the window and without a
// wave file. Exit status 0 when the picture is written, 1 when the beacon refuses the cycle,
// 2 for a usage error or a file that cannot be read or written, 130 when interrupted.
int RunPreview(const TPreviewArguments& args);

}  // namespace varnel
