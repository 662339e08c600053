// The preview's colours: brighter always means stronger.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "preview/ColourMap.h"

namespace varnel {
namespace {

TEST(ColourMap, BrighterAlwaysMeansStronger) {
  // Lightness (Rec. 709 luma) rises at every step, from dark for silence.
  auto luma = [](std::uint32_t c) {
    return 0.2126 * (c >> 16 & 0xFF) + 0.7152 * (c >> 8 & 0xFF) + 0.0722 * (c & 0xFF);
  };
  double last = -1;
  for (int step = 0; step <= 200; ++step) {
    const double now = luma(PreviewColour(step / 200.0));
    EXPECT_GT(now, last) << step;
    last = now;
  }
  EXPECT_LT(luma(PreviewColour(0)), 40);
  EXPECT_GT(luma(PreviewColour(1)), 200);
  EXPECT_EQ(PreviewLevel(-INFINITY, -50, 0), 0);
  EXPECT_EQ(PreviewLevel(-25, -50, 0), 0.5);
  EXPECT_EQ(PreviewLevel(3, -50, 0), 1);
}

}  // namespace
}  // namespace varnel
