#pragma once

#include <array>
#include <cstdint>

namespace varnel {

// FST4W's error-correcting code: the 50 message bits with a 24-bit CRC, protected by a
// low-density parity-check code of 240 bits that carry those 74.

inline constexpr int Fst4wMessageBits = 50;
inline constexpr int Fst4wCheckedBits = 74;  // the message and its CRC
inline constexpr int Fst4wCodewordBits = 240;

// The CRC of a packed message (PackFst4wMessage): the remainder of the 50 bits followed by 24
// zeros, divided by the polynomial x^24 + x^10 + x^9 + x^6 + x^4 + x^3 + x + 1 (0x100065B).
std::uint32_t Fst4wCrc24(std::uint64_t packedMessage);

// The codeword of a packed message, one bit to an element in the order they are sent: the 50
// bits, the 24 of the CRC, then the 166 parity bits of the LDPC (240,74) code.
std::array<std::uint8_t, Fst4wCodewordBits> Fst4wCodeword(std::uint64_t packedMessage);

}  // namespace varnel
