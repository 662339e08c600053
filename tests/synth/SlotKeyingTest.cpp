#include <gtest/gtest.h>

#include <cmath>

#include "synth/SlotKeying.h"

namespace varnel {
namespace {

// The tone's phase at sample n, in Hz x samples, as the stretches define it.
double Phase(const TStretch& s, const TSlotKeyingSetup& setup, const std::vector<double>& travel,
             std::uint64_t n) {
  const double lower = setup.Lower, upper = setup.Upper;
  switch (s.Pitch) {
    case TPitch::Lower:
      return lower * n + s.Offset;
    case TPitch::Upper:
      return upper * n + s.Offset;
    case TPitch::GlideUp:
      return lower * n + s.Offset + (upper - lower) * travel[n - s.GlideStart];
    case TPitch::GlideDown:
      return upper * n + s.Offset + (lower - upper) * travel[n - s.GlideStart];
  }
  return 0;
}

// Hand-made strings with tone changes every slot, with and without room for glides: from each
// sample to the next the phase moves by a frequency between the two tones, never jumps.
TEST(SlotKeying, ThePhaseRunsOnAcrossEveryChangeOfTone) {
  const char* bits = "0121122210212";
  for (std::uint64_t edge : {0, 1, 4, 10}) {
    SCOPED_TRACE("edge " + std::to_string(edge));
    const TSlotKeyingSetup setup{20, edge, 700, 735, 5512.5};
    const std::vector<double> travel = GlideTravel(edge);
    if (edge > 0) {
      ASSERT_NEAR(travel[edge], (edge + 1) / 2.0, 1e-9);
    }
    const std::vector<TStretch> stretches = KeyingStretches(bits, setup, travel);
    std::size_t at = 0;
    auto stretchAt = [&](std::uint64_t n) -> const TStretch& {
      while (stretches[at].End <= n) ++at;
      return stretches[at];
    };
    for (std::uint64_t n = 0; n + 1 < 13 * 20; ++n) {
      const TStretch& here = stretchAt(n);
      const TStretch& next = stretchAt(n + 1);
      if (here.Level == TLevel::Off || next.Level == TLevel::Off) continue;
      const double step = std::remainder(
          Phase(next, setup, travel, n + 1) - Phase(here, setup, travel, n), setup.R);
      ASSERT_GE(step, 700 - 1e-6) << "sample " << n;  // tolerance: rounding of the offsets
      ASSERT_LE(step, 735 + 1e-6) << "sample " << n;
    }
    // Two runs, each rising over its first edge and falling over its last.
    std::vector<std::uint64_t> rises, falls;
    for (const TStretch& s : stretches) {
      if (s.Level == TLevel::Rising) rises.push_back(s.EdgeStart);
      if (s.Level == TLevel::Falling) falls.push_back(s.End);
    }
    if (edge > 0) {
      EXPECT_EQ(rises, (std::vector<std::uint64_t>{20, 200}));
      EXPECT_EQ(falls, (std::vector<std::uint64_t>{180, 260}));
    }
  }
}

}  // namespace
}  // namespace varnel
