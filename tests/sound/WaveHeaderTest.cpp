/*
 * Checks ParseWaveHeader on wave files built in memory, byte by byte. The Put helpers append
 * little-endian numbers and four-character ids, PutFormat and Wave assemble them into a file, and
 * the tests bend single parts of it. One test expects the sample rate, data offset and frame
 * count, the other a refusal with its exact reason.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sound/WaveHeader.h"

namespace varnel {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Lowest byte first, as RIFF wants it: 2000, or 0x7D0, becomes D0 07 00 00.
void Put32(TBytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(TBytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Takes exactly four characters and no terminator, so the id must have at least four; "fmt " needs
// its blank.
void PutId(TBytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}

void PutFormat(TBytes& b, std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
               std::uint16_t bits) {
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  // Bytes per second, then bytes per frame: 16-bit mono at 11025 Hz gives 22050 and 2.
  Put32(b, rate * channels * bits / 8);
  Put16(b, static_cast<std::uint16_t>(channels * bits / 8));
  Put16(b, bits);
}

// A wave file whose data chunk declares `declared` bytes and holds `held`.
TBytes Wave(std::uint32_t rate, std::uint32_t declared, std::uint32_t held, bool extraChunk = false,
            std::uint16_t tag = 1, std::uint16_t channels = 1, std::uint16_t bits = 16) {
  TBytes b;
  PutId(b, "RIFF");
  // 36 is the 4-byte "WAVE", the 24-byte format chunk and the 8-byte data header. The extra chunk
  // and a differing `held` are not counted.
  Put32(b, declared + 36);
  PutId(b, "WAVE");
  PutFormat(b, tag, channels, rate, bits);
  if (extraChunk) {
    PutId(b, "LIST");
    Put32(b, 5);  // odd: one pad byte follows
    for (const char c : {'a', 'b', 'c', 'd', 'e', '\0'}) b.push_back(static_cast<std::uint8_t>(c));
  }
  PutId(b, "data");
  Put32(b, declared);
  b.resize(b.size() + held, 0x11);
  return b;
}

TEST(WaveHeader, FindsTheSamplesTheFileReallyHolds) {
  // Frames are the smaller of declared and held bytes, halved and rounded down: 1001 held of 2000
  // give 500. The samples start at 12 + 24 + 8 = 44; the LIST chunk adds 8 + 5 + 1 pad byte, which
  // makes 58.
  struct TCase {
    const char* Name;
    TBytes File;
    std::uint32_t Rate;
    std::uint64_t Offset, Frames;
  } cases[] = {
      {"the writer's 44-byte header", Wave(5512, 2000, 2000), 5512, 44, 1000},
      {"more samples than declared", Wave(11025, 2000, 3000), 11025, 44, 1000},
      {"cut short", Wave(22050, 2000, 1001), 22050, 44, 500},
      {"odd byte count", Wave(11025, 7, 7), 11025, 44, 3},
      {"a chunk before the data", Wave(11025, 100, 100, true), 11025, 58, 50},
      {"no samples", Wave(11025, 0, 0), 11025, 44, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string error;
    const auto format = ParseWaveHeader(c.File, c.File.size(), error);
    // An assertion that ends the test, because the lines below dereference the result.
    ASSERT_TRUE(format) << error;
    EXPECT_EQ(format->SampleRate, c.Rate);
    EXPECT_EQ(format->DataOffset, c.Offset);
    EXPECT_EQ(format->Frames, c.Frames);
  }
}

TEST(WaveHeader, RefusesWhatItCannotPlayWithAReason) {
  TBytes noData = Wave(11025, 0, 0);
  // Cuts the file right after the format chunk, 12 + 24 bytes, so the data header is gone too.
  noData.resize(36);
  TBytes notWave = Wave(11025, 10, 10);
  // Byte 8 is the first letter of "WAVE", after the RIFF id and its size.
  notWave[8] = 'X';
  TBytes dataFirst;
  PutId(dataFirst, "RIFF");
  Put32(dataFirst, 12);
  PutId(dataFirst, "WAVE");
  PutId(dataFirst, "data");
  Put32(dataFirst, 0);
  struct TCase {
    const char* Name;
    TBytes File;
    const char* Reason;
  } cases[] = {
      {"empty", {}, "not a RIFF/WAVE file"},
      {"not WAVE", notWave, "not a RIFF/WAVE file"},
      {"stereo", Wave(11025, 8, 8, false, 1, 2, 16),
       "not 16-bit mono PCM (format 1, 2 channels, 16 bits)"},
      {"8-bit", Wave(11025, 8, 8, false, 1, 1, 8),
       "not 16-bit mono PCM (format 1, 1 channels, 8 bits)"},
      {"float", Wave(11025, 8, 8, false, 3, 1, 32),
       "not 16-bit mono PCM (format 3, 1 channels, 32 bits)"},
      {"rate 0", Wave(0, 8, 8), "sample rate 0"},
      {"no data chunk", noData, "no data chunk"},
      {"data before format", dataFirst, "no format chunk"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string error;
    EXPECT_FALSE(ParseWaveHeader(c.File, c.File.size(), error));
    EXPECT_EQ(error, c.Reason);
  }
}

}  // namespace
}  // namespace varnel
