/*
 * Pins the day-count form of dates to known values: whole days since 30 December 1899, with the
 * time of day as the fraction. Two tests are plain tables; the last sets the process's TZ, reads
 * the clock and puts TZ back before it checks the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "clock/DateTime.h"
#include "clock/SystemClock.h"

namespace varnel {
namespace {

// 1 March 1900 is 2 + 31 + 28 = 61 days on; a leap day that year would make it 62.
TEST(DateTime, CalendarDatesCountDaysFromTheEpoch) {
  struct TCase {
    int Year, Month, Day, Hour, Minute, Second, Ms;
    double Expected;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0},
      {1900, 3, 1, 0, 0, 0, 0, 61},  // 1900 was no leap year
      {2000, 1, 1, 0, 0, 0, 0, 36526},
      {2024, 2, 29, 12, 0, 0, 0, 45351.5},
      {2024, 3, 1, 6, 0, 0, 0, 45352.25},
      {2023, 12, 31, 23, 59, 59, 999, 45291 + 86399999 / 86400000.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_DOUBLE_EQ(DateTimeOf(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Ms),
                     c.Expected);
  }
}

// 86399999 ms is 23:59:59.999: the leftover milliseconds are dropped, not rounded up to the next
// second.
TEST(DateTime, TimeOfDayTextIsTwentyFourHourAndRoundsToTheMillisecondFirst) {
  struct TCase {
    double DateTime;
    const char* Text;
  } cases[] = {
      {0, "00:00:00"},
      {45000.5, "12:00:00"},
      {13 / 24.0 + 5 / 1440.0 + 9 / 86400.0, "13:05:09"},  // as the start-time box stores it
      {45000 + 86399999 / 86400000.0, "23:59:59"},
      {45001 - 1e-12, "00:00:00"},  // a hair before midnight is midnight to the millisecond
  };
  for (const TCase& c : cases) EXPECT_EQ(TimeOfDayText(c.DateTime), c.Text) << c.DateTime;
}

TEST(SystemClock, GivesLocalWallClockTime) {
  const char* saved = std::getenv("TZ");
  // Copied, since setenv may invalidate the pointer getenv gave.
  const std::string savedTz = saved ? saved : "";
  setenv("TZ", "XYZ-3", 1);  // three hours east of UTC, all year
  tzset();
  const std::time_t utcNow = std::time(nullptr);
  const double now = TSystemClock().LocalNow();
  if (saved)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // Shifting UTC and splitting it with gmtime_r gives the expected local fields without the zone
  // rules under test.
  const std::time_t shifted = utcNow + 3 * 3600;
  std::tm expected{};
  gmtime_r(&shifted, &expected);
  const double local = DateTimeOf(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                                  expected.tm_hour, expected.tm_min, expected.tm_sec);
  EXPECT_NEAR(now, local, 2 / SecondsPerDay);  // the clock ticked at most once or twice since
}

}  // namespace
}  // namespace varnel
