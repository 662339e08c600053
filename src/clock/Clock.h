#pragma once

#include <cstdint>

namespace varnel {

// A moment as whole milliseconds since 1970-01-01 00:00 UTC, as the system clock reads it.
using TUtcMs = std::int64_t;

// The computer's clock, as the window's run and the beacon's run read it: UTC milliseconds,
// with the local zone's offset for the texts and the start times a person reads on a local
// clock.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual TUtcMs UtcMs() const = 0;
  // How far local time is ahead of UTC at `utc` (the zone and its daylight saving).
  virtual std::int64_t LocalOffsetMs(TUtcMs /*utc*/) const { return 0; }
  // The local date-time of now: whole days since 30 December 1899 and the time of day as the
  // fraction, the form the window's stated texts and start time come in.
  double LocalNow() const;
};

// The local date-time of `utc` with the zone `offsetMs` ahead of UTC.
double LocalDateTime(TUtcMs utc, std::int64_t offsetMs);
// Local milliseconds since day 0 (as DateTimeMs counts them) of `utc`.
std::int64_t LocalMs(TUtcMs utc, std::int64_t offsetMs);

}  // namespace varnel
