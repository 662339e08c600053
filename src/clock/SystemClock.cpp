/*
 * Reads UTC from the system clock and takes the zone offset for a given moment from the C library.
 */
#include "clock/SystemClock.h"

#include <chrono>
#include <ctime>

namespace varnel {

TUtcMs TSystemClock::UtcMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t TSystemClock::LocalOffsetMs(TUtcMs utc) const {
  // Rounds down before 1970 as well: -1 ms belongs to second -1, not 0.
  const std::time_t seconds = static_cast<std::time_t>(utc >= 0 ? utc / 1000 : (utc - 999) / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

}  // namespace varnel
