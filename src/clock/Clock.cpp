#include "clock/Clock.h"

#include "clock/DateTime.h"

namespace varnel {

namespace {

// 1899-12-30 lies this many days before 1970-01-01.
constexpr std::int64_t UnixEpochDay = 25569;

}  // namespace

std::int64_t LocalMs(TUtcMs utc, std::int64_t offsetMs) {
  return utc + offsetMs + UnixEpochDay * MsPerDay;
}

double LocalDateTime(TUtcMs utc, std::int64_t offsetMs) {
  // Whole days and the fraction apart, as a calendar reading gives them.
  const std::int64_t ms = LocalMs(utc, offsetMs);
  std::int64_t days = ms / MsPerDay;
  std::int64_t ofDay = ms % MsPerDay;
  if (ofDay < 0) {
    ofDay += MsPerDay;
    --days;
  }
  return static_cast<double>(days) + static_cast<double>(ofDay) / MsPerDay;
}

double IClock::LocalNow() const {
  const TUtcMs utc = UtcMs();
  return LocalDateTime(utc, LocalOffsetMs(utc));
}

}  // namespace varnel
