#pragma once

#include <string>
#include <vector>

namespace varnel {

// The values an axis from `low` to `high` marks: multiples of 1, 2 or 5 times a power of ten,
// the smallest such step that gives at most `most` marks (at least one step's worth).
struct TAxisTicks {
  double Step = 1;
  std::vector<double> Values;
};
TAxisTicks AxisTicks(double low, double high, int most);

// A time mark in minutes: "12" on whole minutes, "12:30" (minutes and seconds) otherwise, and
// "12:07.5" when the step is below a second.
std::string MinutesText(double minutes, double step);

// A frequency mark in Hz with as many decimals as the step needs ("800", "800.5"), or, given
// the dial frequency of a USB transmitter, the radio frequency in MHz ("10.140800").
std::string FrequencyText(double hz, double step);
std::string RadioFrequencyText(double dialMhz, double audioHz, double step);

}  // namespace varnel
