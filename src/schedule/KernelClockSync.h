#pragma once

#include "schedule/BeaconRun.h"

namespace varnel {

// The kernel's view of the system clock (adjtimex, read only): synchronised unless it flags
// the clock unsynchronised, with the estimated error that the time daemon keeps up to date.
class TKernelClockSync final : public IClockSync {
 public:
  TClockState Read() override;
};

}  // namespace varnel
