/*
 * Checks a WAV writer by committing files to a temporary directory and comparing their bytes, raw
 * or as hex text, with literal expectations. Open, the write calls and Commit run in that order;
 * an error on the way is kept, so Commit returns false and ErrorText gives the reason. The target
 * name keeps its earlier content until Commit succeeds, so some tests also list the directory to
 * catch leftovers. A small mounted file system supplies the full-disk case.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "synth/SynthTestSupport.h"
#include "synth/WavWriter.h"

namespace varnel {
namespace {

using namespace test;

// Taking each byte as unsigned char keeps values from 0x80 up positive; as a negative char, b >> 4
// would index before the table.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

struct THeaderCase {
  std::uint16_t Code;
  std::uint64_t Samples;
  const char* RateAndByteRate;  // bytes 24 to 31
  const char* RiffSize;         // bytes 4 to 7
  const char* DataSize;         // bytes 40 to 43
};

TEST(WavWriter, HeaderCarriesTheRateCodeAndTheSizesOfTheSamples) {
  const THeaderCase cases[] = {
      {5512, 964688, "88 15 00 00 10 2B 00 00", "C4 70 1D 00", "A0 70 1D 00"},
      {11025, 0, "11 2B 00 00 22 56 00 00", "24 00 00 00", "00 00 00 00"},
      {22050, 130873500, "22 56 00 00 44 AC 00 00", "5C F1 99 0F", "38 F1 99 0F"},
      // A 65535 s cycle from a settings file: the data size passes 2^31 and is still right.
      {22050, 1444936500, "22 56 00 00 44 AC 00 00", "8C F6 3F AC", "68 F6 3F AC"},
      // The most the 32-bit RIFF size can declare.
      {22050, MaxWaveSamples, "22 56 00 00 44 AC 00 00", "FE FF FF FF", "DA FF FF FF"},
  };
  TTempDir dir;
  for (const THeaderCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + " Hz code, " + std::to_string(c.Samples) + " samples");
    TWavWriter writer((dir / "h.wav").string());
    ASSERT_TRUE(writer.Open());
    // No samples follow the header, yet Commit must accept it: sizes near 4 GB are checked with a
    // 44-byte file. For 964688 samples the data size is 2 * 964688 = 1929376 = 0x1D70A0, and the
    // RIFF size is 36 more, 0x1D70C4.
    writer.WriteHeader(c.Code, c.Samples);
    ASSERT_TRUE(writer.Commit()) << writer.ErrorText();
    const std::string header = ReadBytes(dir / "h.wav");
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(Hex(header.substr(4, 4)), c.RiffSize);
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    // Little-endian fields: a 16-byte format chunk, format 1 (PCM), one channel.
    EXPECT_EQ(Hex(header.substr(16, 8)), "10 00 00 00 01 00 01 00");
    EXPECT_EQ(Hex(header.substr(24, 8)), c.RateAndByteRate);
    EXPECT_EQ(Hex(header.substr(32, 4)), "02 00 10 00");
    EXPECT_EQ(header.substr(36, 4), "data");
    EXPECT_EQ(Hex(header.substr(40, 4)), c.DataSize);
  }
}

// One sample more would wrap the sizes: the writer fails instead of declaring a tiny file.
TEST(WavWriter, MoreSamplesThanTheFormatHoldsFail) {
  TTempDir dir;
  TWavWriter writer((dir / "h.wav").string());
  ASSERT_TRUE(writer.Open());
  // At the maximum the RIFF size is 0xFFFFFFFE; two bytes more make it 2^32, which a 32-bit field
  // would store as 0.
  writer.WriteHeader(22050, MaxWaveSamples + 1);
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(writer.ErrorText(),
            "Cannot write \"" + (dir / "h.wav").string() + "\": File too large");
  EXPECT_FALSE(std::filesystem::exists(dir / "h.wav"));
}

// Truncation is neither rounding nor flooring: -1.9 becomes -1, bytes FF FF, where flooring would
// give -2. 40000 is 0x9C40, stored as 40 9C, so it reads back as a negative sample instead of
// being clamped to 32767.
TEST(WavWriter, SamplesAreTruncatedTowardZeroToTheirLow16Bits) {
  struct {
    double Value;
    const char* Bytes;
  } cases[] = {
      {1.9, "01 00"},    {-0.9, "00 00"},     {-1.9, "FF FF"},     {32000, "00 7D"},
      {-32000, "00 83"}, {32767.99, "FF 7F"}, {-32768.5, "00 80"}, {0.0, "00 00"},
      {-0.0, "00 00"},   {40000, "40 9C"},  // past the budget the low 16 bits still come out as
                                            // they are
  };
  TTempDir dir;
  TWavWriter writer((dir / "s.wav").string());
  ASSERT_TRUE(writer.Open());
  std::string expected;
  for (const auto& c : cases) {
    writer.WriteSample(c.Value);
    expected += (expected.empty() ? "" : " ") + std::string(c.Bytes);
  }
  // The block path writes the same bytes as one sample at a time.
  std::vector<std::int16_t> words;
  for (const auto& c : cases) words.push_back(SampleWord(c.Value));
  writer.WriteSamples(words);
  ASSERT_TRUE(writer.Commit());
  // No header was written, so the file is just the ten samples twice, 40 bytes.
  EXPECT_EQ(Hex(ReadBytes(dir / "s.wav")), expected + " " + expected);
}

TEST(WavWriter, SplitLongGivesTheBytesLeastSignificantFirst) {
  struct {
    std::uint32_t Value;
    std::uint8_t Bytes[4];
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {0x00FFFFFF, {0xFF, 0xFF, 0xFF, 0x00}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    std::uint8_t b[4];
    SplitLong(c.Value, b[0], b[1], b[2], b[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], c.Bytes[i]) << std::hex << c.Value << " byte " << i;
  }
}

TEST(WavWriter, ReplacesAnEarlierFileOnlyWhenCommitted) {
  TTempDir dir;
  const fs::path path = dir / "Varnel.wav";
  // Longer than what is written later, so a leftover tail of the old file would show.
  WriteBytes(path, std::string(1000, 'x'));
  {
    TWavWriter abandoned(path.string());
    ASSERT_TRUE(abandoned.Open());
    abandoned.WriteSample(1);
    EXPECT_EQ(ReadBytes(path), std::string(1000, 'x'))
        << "nothing at the name changes while writing";
  }  // dropped without Commit
  EXPECT_EQ(ReadBytes(path), std::string(1000, 'x'));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Varnel.wav"});

  TWavWriter writer(path.string());
  ASSERT_TRUE(writer.Open());
  writer.WriteWordBytes('a', 'b');
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(ReadBytes(path), "ab") << "the old file is replaced, never appended to";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Varnel.wav"});
}

TEST(WavWriter, MissingDirectoryFailsNamingTheFileAndTheError) {
  TTempDir dir;
  const std::string path = (dir / "no-such-dir" / "Varnel.wav").string();
  TWavWriter writer(path);
  EXPECT_FALSE(writer.Open());
  // A write after the failed Open must not replace the first error, which ErrorText still gives
  // below.
  writer.WriteSample(1);
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(writer.ErrorText(), "Cannot write \"" + path + "\": No such file or directory");
  EXPECT_TRUE(dir.Names().empty());
}

// A 1 MB tmpfs, so writing past it fails with "No space left on device". Needs the right to
// mount; without it the tests that need a full disk skip.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", Dir.Path.c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here";
    Mounted = true;
  }
  // GoogleTest calls TearDown after a skipped SetUp too, hence the flag. The unmount comes before
  // Dir, a member, is destroyed.
  void TearDown() override {
    if (Mounted) ::umount(Dir.Path.c_str());
  }
  TTempDir Dir;
  bool Mounted = false;
};

TEST_F(FullDisk, FailedWriteLeavesTheEarlierFileAndNoPartialOne) {
  const fs::path path = Dir / "Varnel.wav";
  WriteBytes(path, "old");
  TWavWriter writer(path.string());
  ASSERT_TRUE(writer.Open());
  // One block is 44100 bytes, so 40 blocks (1764000 bytes) cannot fit in 1048576. The loop stops
  // once a write has failed; a failure that shows only later must still come out of Commit.
  const std::vector<std::int16_t> second(22050, 1000);
  for (int i = 0; i < 40 && !writer.Failed(); ++i) writer.WriteSamples(second);
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(writer.ErrorText(), "Cannot write \"" + path.string() + "\": No space left on device");
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"Varnel.wav"});
}

}  // namespace
}  // namespace varnel
