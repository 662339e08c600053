#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varnel {

// The four periods of FST4W, by their length in seconds. A transmission's first symbol starts
// one second into its period, and a period starts at a whole multiple of its length from
// 00:00 UTC.
enum class TFst4wPeriod { Fst4w120 = 120, Fst4w300 = 300, Fst4w900 = 900, Fst4w1800 = 1800 };

inline constexpr std::int64_t Fst4wStartDelayMs = 1000;

std::span<const TFst4wPeriod> Fst4wPeriods();

// The period of `seconds` (120, 300, 900 or 1800), or nothing.
std::optional<TFst4wPeriod> Fst4wPeriodOf(int seconds);

int Fst4wPeriodSeconds(TFst4wPeriod period);

// "FST4W-120".
std::string Fst4wPeriodName(TFst4wPeriod period);

// Samples a symbol lasts at 12000 Hz, the rate the protocol is defined at: 8200, 21504, 66560
// and 134400. The tones are as many hertz apart as symbols go by a second (12000 / that).
int Fst4wSamplesPerSymbol(TFst4wPeriod period);

// How long the 160 symbols sound: 109.3 s, 286.7 s, 887.5 s and 1792 s, in whole milliseconds
// rounded up.
std::int64_t Fst4wSoundMs(TFst4wPeriod period);

}  // namespace varnel
