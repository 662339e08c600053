#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "settings/SettingsFile.h"
#include "base/SmallFile.h"
#include "support/FileKinds.h"

namespace varnel {
namespace {

class SmallFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("varnel-small-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

// One byte past the limit tells a file that just fits from one that does not.
TEST_F(SmallFileTest, TheLimitKeepsTheFirstBytes) {
  const struct {
    std::size_t Size;
    TReadFailure Failure;
    std::size_t Kept;
  } cases[] = {
      {15, TReadFailure::None, 15},
      {16, TReadFailure::None, 16},
      {17, TReadFailure::TooLarge, 16},
      {0, TReadFailure::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    const fs::path file = Dir / "file";
    std::string bytes;
    for (std::size_t i = 0; i < c.Size; ++i) bytes += static_cast<char>('a' + i % 26);
    WriteBytes(file, bytes);
    const TSmallFile read = ReadSmallFile(file.string(), 16);
    EXPECT_EQ(read.Failure, c.Failure);
    EXPECT_EQ(read.Bytes, bytes.substr(0, c.Kept));
    if (c.Failure == TReadFailure::TooLarge)
      EXPECT_EQ(read.Error, "Cannot read \"" + file.string() + "\": longer than 16 bytes");
    else
      EXPECT_EQ(read.Error, "");
  }
  const TSmallFile missing = ReadSmallFile((Dir / "none").string());
  EXPECT_EQ(missing.Failure, TReadFailure::Missing);
  EXPECT_EQ(missing.Bytes, "");
}

// A settings file cut short by the limit: the whole lines before the cut count, the cut one
// ("M1 EEE..." without its end) and everything after it do not.
TEST_F(SmallFileTest, ASettingsFileCutShortGivesItsWholeLines) {
  const fs::path file = Dir / "Varnel.set";
  WriteBytes(file, "CY 600\r\nS1 TRUE\r\nM1 " + std::string(SmallFileLimit, 'E') + "\r\nSP 25\r\n");
  TBeaconState state;
  SetDefaults(state);
  const TSettingsRead read = ReadSettingsFile(file.string(), state);
  EXPECT_EQ(read.Failure, TReadFailure::TooLarge);
  EXPECT_EQ(read.Error, "Cannot read \"" + file.string() + "\": longer than 1048576 bytes");
  EXPECT_EQ(state.CycleLength, 600);
  EXPECT_TRUE(state.Qrss[1].Enabled);
  EXPECT_EQ(state.Qrss[1].Text, "");
  EXPECT_EQ(state.Wpm, 15);
}

}  // namespace
}  // namespace varnel
