/*
 * Converts between calendar fields, day-count doubles and whole milliseconds. Reading a double
 * back goes through DateTimeMs first, so the time of day and its text rest on integers rather than
 * on the raw fraction.
 */
#include "clock/DateTime.h"

#include <cmath>
#include <cstdio>

namespace varnel {

namespace {

// Days from 1970-01-01 to the proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 falls in era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 1899-12-30 lies this many days before 1970-01-01.
constexpr std::int64_t UnixEpochDay = 25569;

}  // namespace

double DateTimeOf(int year, int month, int day, int hour, int minute, int second, int ms) {
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + UnixEpochDay;
  const std::int64_t msOfDay = ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
  return static_cast<double>(days) + static_cast<double>(msOfDay) / MsPerDay;
}

std::int64_t DateTimeMs(double dateTime) { return std::llround(dateTime * MsPerDay); }

std::int64_t TimeOfDayMs(double dateTime) {
  // The remainder is negative before day 0: -0.25 gives -21600000, which becomes 64800000, or
  // 18:00.
  const std::int64_t ms = DateTimeMs(dateTime) % MsPerDay;
  return ms < 0 ? ms + MsPerDay : ms;
}

std::string TimeOfDayText(double dateTime) {
  // Drops the milliseconds, so 23:59:59.999 never shows as 24:00:00.
  const std::int64_t seconds = TimeOfDayMs(dateTime) / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

}  // namespace varnel
