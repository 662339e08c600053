/*
 * Reads the system clock, to the millisecond, as local date-time or as a UTC count.
 */
#include "playback/SystemClock.h"

#include <chrono>
#include <ctime>

#include "playback/DateTime.h"

namespace varnel {

double TSystemClock::Now() const {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  // Seconds and milliseconds come from one reading; two readings could straddle a second boundary
  // and disagree.
  const std::time_t seconds = static_cast<std::time_t>(sinceEpoch.count() / 1000);
  const int ms = static_cast<int>(sinceEpoch.count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0.
  return DateTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec, ms);
}

std::int64_t TSystemClock::UtcMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace varnel
