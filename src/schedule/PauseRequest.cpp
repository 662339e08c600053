/*
 * Stores the wanted pause before waking the clock, so the woken run sees it.
 */
#include "schedule/PauseRequest.h"

#include "schedule/BeaconRun.h"

namespace varnel {

bool TPauseRequest::Set(bool paused) {
  if (Wanted.exchange(paused) == paused) return false;
  Clock.Wake();
  return true;
}

}  // namespace varnel
