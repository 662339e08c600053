#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnel
