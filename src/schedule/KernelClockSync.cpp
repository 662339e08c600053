#include "schedule/KernelClockSync.h"

#include <sys/timex.h>

namespace varnel {

TClockState TKernelClockSync::Read() {
  timex tx{};  // modes 0: read only, needs no privilege
  const int state = ::adjtimex(&tx);
  TClockState clock;
  clock.Synchronised = state >= 0 && state != TIME_ERROR && !(tx.status & STA_UNSYNC);
  clock.EstimatedErrorUs = tx.esterror;
  return clock;
}

}  // namespace varnel
