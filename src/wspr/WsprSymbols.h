#pragma once

#include <array>
#include <cstdint>

namespace varnel {

inline constexpr int WsprSymbolCount = 162;

// Tones 0..3 of one transmission, in the order they are sent.
using TWsprSymbols = std::array<std::uint8_t, WsprSymbolCount>;

// The channel symbols of a packed message (PackWsprMessage): the 50 bits and 31 zeros that
// empty the coder through a rate 1/2 convolutional code of constraint length 32, the 162 coded
// bits spread over the transmission in bit-reversed order, and each symbol the sync bit plus
// twice the coded bit.
TWsprSymbols WsprChannelSymbols(std::uint64_t packedMessage);

}  // namespace varnel
