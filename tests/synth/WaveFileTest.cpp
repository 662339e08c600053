#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "synth/SynthTestSupport.h"
#include "synth/WaveFile.h"

namespace varnel {
namespace {

using namespace test;

// A sound asked for a block at a time is the same file as the sound handed over whole; one that
// runs dry before its count fails the write and leaves the earlier file as it was.
TEST(WaveFile, ASoundAskedForABlockAtATimeIsTheSameFile) {
  TTempDir dir;
  std::vector<std::int16_t> sound(200'000);
  std::iota(sound.begin(), sound.end(), std::int16_t{-30000});
  ASSERT_FALSE(WriteWaveFile((dir / "whole.wav").string(), 11025, sound));

  const auto source = [&sound](std::size_t limit) {
    return [&sound, limit, at = std::size_t{0}](std::span<std::int16_t> block) mutable {
      const std::size_t n = std::min({block.size(), limit - at, std::size_t{5000}});
      std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(at), n, block.begin());
      at += n;
      return n;
    };
  };
  ASSERT_FALSE(
      WriteWaveFile((dir / "blocks.wav").string(), 11025, sound.size(), source(sound.size())));
  EXPECT_EQ(ReadBytes(dir / "blocks.wav"), ReadBytes(dir / "whole.wav"));

  const fs::path earlier = dir / "earlier.wav";
  WriteBytes(earlier, "earlier file");
  const auto failure = WriteWaveFile(earlier.string(), 11025, sound.size(), source(1000));
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "Cannot write \"" + earlier.string() + "\": Input/output error");
  EXPECT_EQ(ReadBytes(earlier), "earlier file");
  std::vector<std::string> names = dir.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"blocks.wav", "earlier.wav", "whole.wav"}));
}

}  // namespace
}  // namespace varnel
