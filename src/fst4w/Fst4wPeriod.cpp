/*
 * Supplies the period lengths and symbol timing that synthesis builds on. Each enumerator's value
 * is its length in seconds, so one direction is a cast and the other a search of the table.
 */
#include "fst4w/Fst4wPeriod.h"

#include "fst4w/Fst4wSymbols.h"

namespace varnel {

namespace {

constexpr TFst4wPeriod Periods[] = {TFst4wPeriod::Fst4w120, TFst4wPeriod::Fst4w300,
                                    TFst4wPeriod::Fst4w900, TFst4wPeriod::Fst4w1800};

}  // namespace

std::span<const TFst4wPeriod> Fst4wPeriods() { return Periods; }

std::optional<TFst4wPeriod> Fst4wPeriodOf(int seconds) {
  for (TFst4wPeriod period : Periods)
    if (Fst4wPeriodSeconds(period) == seconds) return period;
  return std::nullopt;
}

int Fst4wPeriodSeconds(TFst4wPeriod period) { return static_cast<int>(period); }

std::string Fst4wPeriodName(TFst4wPeriod period) {
  return "FST4W-" + std::to_string(Fst4wPeriodSeconds(period));
}

int Fst4wSamplesPerSymbol(TFst4wPeriod period) {
  switch (period) {
    case TFst4wPeriod::Fst4w120:
      return 8200;
    case TFst4wPeriod::Fst4w300:
      return 21504;
    case TFst4wPeriod::Fst4w900:
      return 66560;
    // Leaves the switch for the return below it, so that every path returns a value.
    case TFst4wPeriod::Fst4w1800:
      break;
  }
  return 134400;
}

std::int64_t Fst4wSoundMs(TFst4wPeriod period) {
  const std::int64_t samples = std::int64_t{Fst4wSymbolCount} * Fst4wSamplesPerSymbol(period);
  // Adding 11 rounds up: FST4W-120 has 1312000 samples, which gives 109334 ms.
  return (samples + 11) / 12;  // 12 samples a millisecond at 12000 Hz
}

}  // namespace varnel
