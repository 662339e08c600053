#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/ElapsedTime.h"

namespace varnel {
namespace {

// Adding the step one sample at a time is the definition; the clock must agree with it to the
// bit, both in the value after n steps and in the step that first reaches a limit.
// Crossing[T]: the first n whose value is >= T seconds.
std::vector<std::uint64_t> CrossingsOneByOne(double step, int lastLimit) {
  std::vector<std::uint64_t> crossing{0};
  double value = 0;
  std::uint64_t n = 0;
  for (int limit = 1; limit <= lastLimit; ++limit) {
    while (value < limit) {
      value += step;
      ++n;
    }
    crossing.push_back(n);
  }
  return crossing;
}

struct TClockCase {
  const char* Name;
  double Step;
  int LastLimit;  // seconds
};

class ElapsedTimeMatchesAdditions : public ::testing::TestWithParam<TClockCase> {};

TEST_P(ElapsedTimeMatchesAdditions, ForEveryWholeSecondLimit) {
  const TClockCase c = GetParam();
  const std::vector<std::uint64_t> crossing = CrossingsOneByOne(c.Step, c.LastLimit);
  // Starting points: the file's start, an identification of "E" at 15 WPM and 11025 Hz, and
  // odd counts that land mid-exponent.
  for (const std::uint64_t start :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{36603}, std::uint64_t{1234567}}) {
    TElapsedTime clock(c.Step);
    clock.Advance(start);
    for (int limit = 1; limit <= c.LastLimit; ++limit) {
      if (crossing[limit] < start) continue;
      ASSERT_EQ(start + clock.StepsUntil(limit), crossing[limit])
          << c.Name << " from " << start << " to " << limit << " s";
    }
  }
  // The value after exactly n steps, just below and at each crossing.
  double value = 0;
  std::uint64_t n = 0;
  for (int limit = 1; limit <= c.LastLimit; limit += 97) {
    while (n + 1 < crossing[limit]) {
      value += c.Step;
      ++n;
    }
    TElapsedTime clock(c.Step);
    clock.Advance(n);
    ASSERT_EQ(clock.Value(), value) << c.Name << " after " << n << " steps";
    clock.Advance(1);
    ASSERT_EQ(clock.Value(), value + c.Step) << c.Name << " after " << n + 1 << " steps";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ElapsedTimeMatchesAdditions,
    ::testing::Values(TClockCase{"5512.5 Hz, 99 min", 1 / 5512.5, 5935},
                      TClockCase{"11025 Hz, 99 min", 1 / 11025.0, 5935},
                      TClockCase{"22050 Hz, 99 min", 1 / 22050.0, 5935},
                      // From 256 s on this step is an odd number of spacings and a half, so
                      // every addition there is a tie that rounds up to the even neighbour.
                      TClockCase{"tie from 256",
                                 std::ldexp(1.0, -8) + std::ldexp(1.0, -44) + std::ldexp(1.0, -45),
                                 600}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace varnel
