#include "fst4w/Fst4wSymbols.h"

#include "fst4w/Fst4wCode.h"

namespace varnel {

namespace {

constexpr int SyncLength = 8;
constexpr int DataBlock = 30;
constexpr std::array<std::uint8_t, SyncLength> Sync1 = {0, 1, 3, 2, 1, 0, 2, 3};
constexpr std::array<std::uint8_t, SyncLength> Sync2 = {2, 3, 1, 0, 3, 2, 0, 1};
// The tone of two bits read as a number, the first the higher: neighbouring tones differ in
// one bit, so the likeliest mistake costs one bit.
constexpr std::array<std::uint8_t, 4> GrayTone = {0, 1, 3, 2};

}  // namespace

TFst4wSymbols Fst4wChannelSymbols(std::uint64_t packedMessage) {
  const auto codeword = Fst4wCodeword(packedMessage);
  TFst4wSymbols symbols{};
  int at = 0, bit = 0;
  const auto sync = [&](const std::array<std::uint8_t, SyncLength>& word) {
    for (std::uint8_t tone : word) symbols[at++] = tone;
  };
  const auto data = [&] {
    for (int i = 0; i < DataBlock; ++i, bit += 2)
      symbols[at++] = GrayTone[2 * codeword[bit] + codeword[bit + 1]];
  };
  sync(Sync1);
  data();
  sync(Sync2);
  data();
  sync(Sync1);
  data();
  sync(Sync2);
  data();
  sync(Sync1);
  return symbols;
}

}  // namespace varnel
