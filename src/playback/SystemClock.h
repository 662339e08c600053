#pragma once

#include "playback/Clock.h"

namespace varnel {

// The computer's clock as local wall-clock date-time. Setting the clock or a daylight-saving
// change shows as a jump, which the scheduler is built to live with.
class TSystemClock final : public IClock {
 public:
  double Now() const override;
  std::int64_t UtcMs() const override;
};

}  // namespace varnel
