#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include "preview/PreviewAxes.h"

namespace varnel {
namespace {

TEST(PreviewAxes, MarksAndTheirTexts) {
  struct {
    double Low, High;
    int Most;
    double Step;
    std::vector<double> Values;
  } cases[] = {
      {790, 815, 11, 5, {790, 795, 800, 805, 810, 815}},
      {0, 10, 12, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0, 99, 12, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {799.3, 800.4, 4, 0.5, {799.5, 800}},
      {-47.5, -1.2, 10, 5, {-45, -40, -35, -30, -25, -20, -15, -10, -5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Low) + " to " + std::to_string(c.High));
    const TAxisTicks ticks = AxisTicks(c.Low, c.High, c.Most);
    EXPECT_DOUBLE_EQ(ticks.Step, c.Step);
    ASSERT_EQ(ticks.Values.size(), c.Values.size());
    for (std::size_t i = 0; i < c.Values.size(); ++i)
      EXPECT_NEAR(ticks.Values[i], c.Values[i], 1e-9);
  }
  EXPECT_EQ(MinutesText(12, 1), "12");
  EXPECT_EQ(MinutesText(12.5, 0.5), "12:30");
  EXPECT_EQ(MinutesText(1.0 / 12, 1.0 / 12), "0:05");
  EXPECT_EQ(MinutesText(2, 0.25), "2:00");
  EXPECT_EQ(FrequencyText(800, 5), "800");
  EXPECT_EQ(FrequencyText(800.5, 0.5), "800.5");
  EXPECT_EQ(RadioFrequencyText(10.1387, 800, 5), "10.139500");
  EXPECT_EQ(RadioFrequencyText(10.1387, 800.5, 0.5), "10.1395005");
}

TEST(PreviewAxes, EveryAxisEndsWithFewDistinctMarksWhateverItsEnds) {
  // Ends a double cannot step between, ends that are not finite, spans too small or too large
  // for a step: each gives at most `most` rising marks, and returns at once (a loop of ++k
  // above 2^53 would run out of memory instead).
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  struct {
    const char* Name;
    double Low, High;
  } cases[] = {
      {"a span of one part in 10^16", 799.9999999999999, 800},
      {"beyond 2^53", 1e17, 1e17 + 64},
      {"near the largest double", 1e308, 1.7e308},
      {"the whole range of doubles", -1e308, 1e308},
      {"a subnormal span", 0, 5e-324},
      {"an infinite end", 0, Infinity},
      {"no number", 0, std::nan("")},
      {"upside down", 800, 790},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int most : {1, 11, 1000}) {
      auto ticks = std::async(std::launch::async, [&] { return AxisTicks(c.Low, c.High, most); });
      ASSERT_EQ(ticks.wait_for(std::chrono::seconds(5)), std::future_status::ready);
      const TAxisTicks axis = ticks.get();
      EXPECT_LE(axis.Values.size(), static_cast<std::size_t>(most));
      for (std::size_t i = 1; i < axis.Values.size(); ++i)
        EXPECT_GT(axis.Values[i], axis.Values[i - 1]);
      EXPECT_LE(ClockTicks(c.Low, c.High, most).Values.size(), static_cast<std::size_t>(most));
    }
  }
}

TEST(PreviewAxes, OnTheClockTheFrameStartsAtItsUtcTime) {
  // The first cycle started at 2026-12-16 18:00:30 UTC; the frame starts 570 s later, at
  // 18:10:00, and lasts 10 minutes.
  const std::int64_t origin = 1797444030000;
  ASSERT_EQ(UtcStampText(origin), "2026-12-16 18:00:30 UTC");
  EXPECT_EQ(UtcStampText(origin + 570000), "2026-12-16 18:10:00 UTC");
  EXPECT_EQ(UtcStampText(origin + 570250), "2026-12-16 18:10:00.250 UTC");

  const TTimeAxis axis = TimeAxis(570, 600, origin, 12);
  EXPECT_EQ(axis.Caption, "UTC");
  ASSERT_EQ(axis.Marks.size(), 11u);
  for (std::size_t i = 0; i < axis.Marks.size(); ++i) {
    EXPECT_DOUBLE_EQ(axis.Marks[i].At, 570 + 60.0 * static_cast<double>(i));
  }
  EXPECT_EQ(axis.Marks.front().Text, "18:10:00");
  EXPECT_EQ(axis.Marks[1].Text, "18:11:00");
  EXPECT_EQ(axis.Marks.back().Text, "18:20:00");

  // Marks on round times of day, across midnight and below a second.
  const TTimeAxis day = TimeAxis(570, 86400, origin, 12);
  ASSERT_FALSE(day.Marks.empty());
  EXPECT_EQ(day.Marks.front().Text, "20:00:00");  // every two hours
  EXPECT_EQ(day.Marks[3].Text, "02:00:00");
  const TTimeAxis short_ = TimeAxis(570, 1.2, origin, 7);
  ASSERT_FALSE(short_.Marks.empty());
  EXPECT_EQ(short_.Marks.front().Text, "18:10:00.0");
  EXPECT_EQ(short_.Marks[1].Text, "18:10:00.2");

  // Off the clock, minutes of the run as before.
  const TTimeAxis run = TimeAxis(60, 600, std::nullopt, 12);
  EXPECT_EQ(run.Caption, "minutes from the start of the first cycle");
  EXPECT_EQ(run.Marks.front().Text, "1");
  EXPECT_DOUBLE_EQ(run.Marks.front().At, 60);
}

TEST(PreviewAxes, WholeHertzMarksOnlyWhereTheyStandFourPixelsApart) {
  const TAxisTicks major = AxisTicks(790, 810, 11);  // every 2 Hz
  ASSERT_EQ(major.Step, 2);
  EXPECT_TRUE(HertzTicks(790, 810, 3.9, 0, major).empty());
  const std::vector<double> audio = HertzTicks(790, 810, 4, 0, major);
  ASSERT_EQ(audio.size(), 10u);  // the odd hertz
  EXPECT_EQ(audio.front(), 791);
  EXPECT_EQ(audio.back(), 809);
  // A dial half a hertz off: the marks fall on the radio's whole hertz.
  const std::vector<double> radio = HertzTicks(790, 810, 20, 10138700.5, major);
  ASSERT_EQ(radio.size(), 20u);
  EXPECT_DOUBLE_EQ(radio.front(), 790.5);
  // Major marks a hertz apart or closer leave no room for minor ones.
  EXPECT_TRUE(HertzTicks(799, 801, 100, 0, AxisTicks(799, 801, 11)).empty());
}

}  // namespace
}  // namespace varnel
