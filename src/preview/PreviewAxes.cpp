#include "preview/PreviewAxes.h"

#include <cmath>
#include <cstdio>

namespace varnel {

namespace {

// Decimals that show a step of `step` units exactly enough.
int Decimals(double step) {
  int decimals = 0;
  while (decimals < 9 && std::abs(step * std::pow(10.0, decimals) -
                                  std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return decimals;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value + 0.0);
  return text;
}

}  // namespace

TAxisTicks AxisTicks(double low, double high, int most) {
  TAxisTicks ticks;
  const double span = high - low;
  if (!(span > 0) || most < 1) return ticks;
  double power = std::pow(10.0, std::floor(std::log10(span / most)));
  for (;; power *= 10) {
    for (double factor : {1.0, 2.0, 5.0}) {
      const double step = factor * power;
      const double first = std::ceil(low / step - 1e-9);
      const double last = std::floor(high / step + 1e-9);
      if (last - first + 1 <= most) {
        ticks.Step = step;
        for (double k = first; k <= last; ++k) ticks.Values.push_back(k * step);
        return ticks;
      }
    }
  }
}

std::string MinutesText(double minutes, double step) {
  const double seconds = minutes * 60;
  const double stepSeconds = step * 60;
  if (std::abs(seconds - 60 * std::round(minutes)) < 1e-6 && stepSeconds >= 60 - 1e-6)
    return Fixed(std::round(minutes), 0);
  const int decimals = stepSeconds >= 1 - 1e-9 ? 0 : Decimals(stepSeconds);
  const double whole = std::floor(seconds / 60 + 1e-9);
  double rest = seconds - whole * 60;
  if (rest < 0) rest = 0;
  return Fixed(whole, 0) + (rest < 10 ? ":0" : ":") + Fixed(rest, decimals);
}

std::string FrequencyText(double hz, double step) { return Fixed(hz, Decimals(step)); }

std::string RadioFrequencyText(double dialMhz, double audioHz, double step) {
  // Whole hertz at least: the dial is given to the hertz.
  return Fixed(dialMhz + audioHz / 1e6, 6 + Decimals(step));
}

}  // namespace varnel
