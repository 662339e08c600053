#pragma once

#include <cstdint>
#include <string>

namespace varnel {

// A date-time is a double: whole days since 30 December 1899 (day 0) plus the time of day as a
// fraction, in local wall-clock time to the millisecond.

inline constexpr double SecondsPerDay = 86400;
inline constexpr std::int64_t MsPerDay = 86400000;

// The date-time of a local calendar date and time of day.
double DateTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int ms = 0);

// The date-time as whole milliseconds since day 0. Clock readings are whole milliseconds, so
// comparing these instead of the doubles keeps an exact equality (a tick that lands on the start
// moment, an elapsed time equal to the cycle) from being lost to rounding.
std::int64_t DateTimeMs(double dateTime);

// Milliseconds since the midnight before the date-time, 0 to 86399999.
std::int64_t TimeOfDayMs(double dateTime);

// "HH:MM:SS", 24-hour: the plain time format for tests and the command line.
std::string TimeOfDayText(double dateTime);

}  // namespace varnel
