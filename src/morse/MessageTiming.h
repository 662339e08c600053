#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "morse/KeyingMode.h"

namespace varnel {

// Outcome of the timing check, also used as a text colour ($BBGGRR).
constexpr std::int32_t CodeFits = 0;             // black
constexpr std::int32_t CodeInterCycle = 0x7FFF;  // orange: fits only in the inter-cycle space
constexpr std::int32_t CodeOverflow = 0xFF;      // red: overflows the cycle

struct TMessageTiming {
  std::string Info;  // "160 seconds (1 sec. remaining)" and its two siblings
  std::int32_t Code = CodeFits;
};

// Judges a message against the cycle: what is left after the identification must hold the
// message plus an inter-cycle space of 3 s and 6 dot lengths. The message lasts its units in
// the keying `mode` times the dot length (a DFCW message is shorter than the same text in CW).
TMessageTiming MessageTiming(std::string_view text, std::uint16_t cycleLength, double dotLength,
                             std::uint16_t cwIdLength, TKeyingMode mode = TKeyingMode::Cw);

// True for a time of day written HHMMSS, 000000 to 235959.
bool ValidTime(std::string_view s);

}  // namespace varnel
