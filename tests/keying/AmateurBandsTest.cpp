/*
 * Runs a table of frequencies through the band lookup, checking whether each is inside a band and
 * which band is named nearest.
 */
#include <gtest/gtest.h>

#include "keying/AmateurBands.h"

namespace varnel {
namespace {

TEST(AmateurBands, InsideEveryBandAndTheNearestOutside) {
  // Nearness counts in hertz, not in ratio: 101'388'350 is 30.9 MHz above 4 m and 42.6 MHz below 2
  // m, so 4 m wins, though by ratio 2 m is closer.
  const struct {
    std::int64_t hz;
    bool inside;
    const char* nearest;
  } cases[] = {
      {10'140'050, true, "30 m (10.1 to 10.15 MHz)"},
      {475'700, true, "630 m (472 to 479 kHz)"},
      {137'800, true, "2200 m (135.7 to 137.8 kHz)"},  // an edge is inside
      {137'801, false, "2200 m (135.7 to 137.8 kHz)"},
      {1, false, "2200 m (135.7 to 137.8 kHz)"},
      {500'000, false, "630 m (472 to 479 kHz)"},
      {101'388'350, false, "4 m (70 to 70.5 MHz)"},
      {137'501'500, false, "2 m (144 to 148 MHz)"},
      {4'000'000'000, false, "70 cm (420 to 450 MHz)"},
      {5'357'000, true, "60 m (5.25 to 5.45 MHz)"},
      {14'350'001, false, "20 m (14 to 14.35 MHz)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(InAmateurBand(c.hz), c.inside);
    EXPECT_EQ(AmateurBandText(NearestAmateurBand(c.hz)), c.nearest);
  }
}

}  // namespace
}  // namespace varnel
