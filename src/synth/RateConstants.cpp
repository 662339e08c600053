/*
 * Converts keying speeds and edge times into whole sample counts, and checks tones against half
 * the exact rate.
 */
#include "synth/RateConstants.h"

#include <cassert>

#include "base/Rounding.h"

namespace varnel {

int CwElementSamples(const TRateConstants& rate, std::uint16_t wpm) {
  assert(wpm > 0);
  return static_cast<int>(RoundHalfEven(static_cast<double>(rate.CwElement) / wpm));
}

int SlotEdgeSamples(const TRateConstants& rate, std::uint16_t edgeMs) {
  // 3 ms at RateFactor 1 gives 33 halves, 16.5 samples, rounded to 16.
  const std::int64_t halves = std::int64_t{11} * rate.RateFactor * edgeMs;  // half samples
  return static_cast<int>(RoundHalfEven(static_cast<double>(halves) / 2));
}

bool ValidToneFrequency(const TRateConstants& rate, std::uint32_t frequency) {
  return frequency > 0 && frequency < rate.R / 2;
}

}  // namespace varnel
