#include "synth/RateConstants.h"

#include <cassert>

#include "settings/Rounding.h"

namespace varnel {

int CwElementSamples(const TRateConstants& rate, std::uint16_t wpm) {
  assert(wpm > 0);
  return static_cast<int>(RoundHalfEven(static_cast<double>(rate.CwElement) / wpm));
}

bool ValidToneFrequency(const TRateConstants& rate, std::uint16_t frequency) {
  return frequency > 0 && frequency < rate.R / 2;
}

}  // namespace varnel
