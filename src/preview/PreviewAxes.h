#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// The values an axis from `low` to `high` marks: multiples of 1, 2 or 5 times a power of ten,
// the smallest such step that gives at most `most` marks (at least one step's worth). Values
// too large for the step to tell apart, and ends that are not finite, give no marks.
struct TAxisTicks {
  double Step = 1;
  std::vector<double> Values;
};
TAxisTicks AxisTicks(double low, double high, int most);

// The same for a clock, in seconds: steps of 1, 2, 5, 10, 15 and 30 seconds or minutes, 1, 2,
// 3, 6 and 12 hours and whole days, each a whole number of times into the next larger unit,
// so that marks fall on round times of day; below a second, the decimal steps of AxisTicks.
TAxisTicks ClockTicks(double low, double high, int most);

// A time mark in minutes: "12" on whole minutes, "12:30" (minutes and seconds) otherwise, and
// "12:07.5" when the step is below a second.
std::string MinutesText(double minutes, double step);

// A UTC time of day, "18:10:00", with tenths ("18:10:00.5") and so on when the step (seconds)
// is below a second; `seconds` counts from 1970-01-01 00:00 UTC.
std::string UtcTimeText(double seconds, double step);
// A grabber's stamp of its frame: "2026-12-16 18:10:00 UTC", from milliseconds since 1970.
std::string UtcStampText(std::int64_t ms);

// The time axis of a picture of `lengthSeconds` from `beginSeconds`, counted from the run's
// first cycle: minutes, or, given that cycle's start on the UTC clock, UTC times of day.
struct TAxisMark {
  double At = 0;  // seconds from the first cycle's start, as `beginSeconds`
  std::string Text;
};
struct TTimeAxis {
  std::vector<TAxisMark> Marks;
  std::string Caption;
};
TTimeAxis TimeAxis(double beginSeconds, double lengthSeconds,
                   std::optional<std::int64_t> originUtcMs, int most);

// A frequency mark in Hz with as many decimals as the step needs ("800", "800.5"), or, given
// the dial frequency of a USB transmitter, the radio frequency in MHz ("10.140800").
std::string FrequencyText(double hz, double step);
std::string RadioFrequencyText(double dialMhz, double audioHz, double step);

// The audio frequencies from `low` to `high` Hz where the radio frequency (audio plus
// `dialHz`, 0 for the audio itself) is a whole hertz, as minor marks: only where they stand
// at least `pixelsPerHz` >= 4 apart, and none that `major` marks already.
std::vector<double> HertzTicks(double low, double high, double pixelsPerHz, double dialHz,
                               const TAxisTicks& major);

}  // namespace varnel
