#pragma once

#include <array>
#include <cstdint>

namespace varnel {

inline constexpr int Fst4wSymbolCount = 160;

// Tones 0..3 of one transmission, in the order they are sent.
using TFst4wSymbols = std::array<std::uint8_t, Fst4wSymbolCount>;

// The channel symbols of a packed message (PackFst4wMessage): the codeword (Fst4wCodeword) two
// bits to a data symbol, Gray-coded (00, 01, 11, 10 are tones 0, 1, 2, 3), in four blocks of 30
// between five sync words of 8 that receivers find the transmission's time and frequency by:
// S1 D30 S2 D30 S1 D30 S2 D30 S1.
TFst4wSymbols Fst4wChannelSymbols(std::uint64_t packedMessage);

}  // namespace varnel
