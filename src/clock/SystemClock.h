#pragma once

#include "clock/Clock.h"

namespace varnel {

// The computer's clock. Setting the clock or a daylight-saving change shows as a jump of the
// local time, which the window's run is built to live with.
class TSystemClock final : public IClock {
 public:
  TUtcMs UtcMs() const override;
  std::int64_t LocalOffsetMs(TUtcMs utc) const override;
};

}  // namespace varnel
