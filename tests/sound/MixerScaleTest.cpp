/*
 * Checks that VolumeToRaw and RawToVolume, which convert between a volume of 0 to 65535 and a
 * mixer element's own range, agree at both ends, keep their order and stay in bounds.
 */
#include <gtest/gtest.h>

#include "sound/MixerScale.h"

namespace varnel {
namespace {

TEST(MixerScale, EndsMeetTheElementsRangeAndSettingsSurviveARoundTrip) {
  struct TRange {
    long Min, Max;
  } ranges[] = {{0, 31}, {0, 87}, {-10239, 400}, {0, 255}, {0, 65535}, {0, 1}, {0, 65536}};
  for (const TRange& r : ranges) {
    SCOPED_TRACE(std::to_string(r.Min) + ".." + std::to_string(r.Max));
    EXPECT_EQ(VolumeToRaw(0, r.Min, r.Max), r.Min);
    EXPECT_EQ(VolumeToRaw(65535, r.Min, r.Max), r.Max);
    EXPECT_EQ(RawToVolume(r.Min, r.Min, r.Max), 0u);
    EXPECT_EQ(RawToVolume(r.Max, r.Min, r.Max), 65535u);
    long previous = r.Min;
    for (std::uint32_t v = 0; v <= 65535; v += 97) {
      const long raw = VolumeToRaw(v, r.Min, r.Max);
      EXPECT_GE(raw, previous);
      previous = raw;
    }
    // The range 0..65536 has one more value than the volume has, so two raw values must share a
    // volume and the round trip cannot hold.
    if (r.Max - r.Min > 65535) continue;  // finer than the volume: the backend remembers
    // The step keeps wide ranges to about 4000 checks: a width of 10639 gives steps of 3, and
    // widths below 4000 are checked in full.
    for (long raw = r.Min; raw <= r.Max; raw += 1 + (r.Max - r.Min) / 4000)
      EXPECT_EQ(VolumeToRaw(RawToVolume(raw, r.Min, r.Max), r.Min, r.Max), raw) << raw;
  }
}

TEST(MixerScale, EmptyRangeAndOutOfRangeReadingsStayInBounds) {
  EXPECT_EQ(VolumeToRaw(40000, 5, 5), 5);
  EXPECT_EQ(RawToVolume(5, 5, 5), 0u);
  EXPECT_EQ(RawToVolume(-3, 0, 31), 0u);
  EXPECT_EQ(RawToVolume(40, 0, 31), 65535u);
  EXPECT_EQ(VolumeToRaw(70000, 0, 31), 31);
}

}  // namespace
}  // namespace varnel
