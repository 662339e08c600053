#pragma once

#include <cstdint>
#include <string>

#include "schedule/FrameSchedule.h"

namespace varnel {

// Where a run's transmissions start when they follow a rule of their own instead of the frame
// grid (a timetable): the run plans, skips and follows clock changes by it just as by frames.
class IStartRule {
 public:
  virtual ~IStartRule() = default;
  // The first start at or after `t`.
  virtual TUtcMs StartAtOrAfter(TUtcMs t) const = 0;
  // How long the transmission that starts at `start` sounds.
  virtual std::int64_t SoundMs(TUtcMs start) const = 0;
  // What it sends, for the log and the status: "entry 2, WSPR on 10.138700 MHz".
  virtual std::string Describe(TUtcMs start) const = 0;
};

}  // namespace varnel
