#include "wspr/WsprSymbols.h"

#include <bit>

namespace varnel {

namespace {

constexpr int MessageBits = 50;
constexpr int TailBits = 31;  // zeros that push the last message bit through the register
constexpr std::uint32_t Polynomials[] = {0xF2D05351, 0xE4613C47};

// The sync bits, which receivers find the transmission's time and frequency by.
constexpr std::array<std::uint8_t, WsprSymbolCount> SyncBits = {
    1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1,
    0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0,
    0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0,
    1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0,
};

std::uint8_t ReverseByte(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>((r << 1) | ((b >> i) & 1));
  return r;
}

}  // namespace

TWsprSymbols WsprChannelSymbols(std::uint64_t packedMessage) {
  // Two parity bits per bit shifted in, over the 32 most recent bits.
  std::array<std::uint8_t, WsprSymbolCount> coded{};
  std::uint32_t reg = 0;
  for (int i = 0; i < MessageBits + TailBits; ++i) {
    const std::uint32_t bit =
        i < MessageBits ? static_cast<std::uint32_t>(packedMessage >> (MessageBits - 1 - i)) & 1
                        : 0;
    reg = (reg << 1) | bit;
    for (int p = 0; p < 2; ++p) coded[2 * i + p] = std::popcount(reg & Polynomials[p]) & 1;
  }
  // The coded bits in turn go to the places whose 8-bit numbers, read backwards, count up;
  // neighbouring coded bits land far apart, so a fade hits bits the code can restore.
  TWsprSymbols symbols{};
  int next = 0;
  for (int i = 0; i < 256 && next < WsprSymbolCount; ++i) {
    const int place = ReverseByte(static_cast<std::uint8_t>(i));
    if (place < WsprSymbolCount) symbols[place] = coded[next++];
  }
  for (int j = 0; j < WsprSymbolCount; ++j)
    symbols[j] = static_cast<std::uint8_t>(SyncBits[j] + 2 * symbols[j]);
  return symbols;
}

}  // namespace varnel
