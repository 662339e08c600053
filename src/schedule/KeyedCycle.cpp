/*
 * Turns what a host knows of a cycle's sound into calls on the transmitter driver, working out
 * here just the hand-over time and where a stopped sound ended.
 */
#include "schedule/KeyedCycle.h"

#include <algorithm>

#include "keying/PttController.h"

namespace varnel {

TKeyedCycle::TKeyedCycle(std::unique_ptr<TPttDriver> driver) : Driver(std::move(driver)) {}

std::chrono::milliseconds TKeyedCycle::HandOver(std::chrono::milliseconds own,
                                                std::chrono::milliseconds decideAhead) const {
  // The two waits overlap, so the larger counts: own 300 ms, lead 100 ms and decideAhead 250 ms
  // give 550 ms plus the allowance.
  return own + std::max(Driver->Timing().Lead, decideAhead) + TPttController::KeyingAllowance;
}

void TKeyedCycle::Want(std::optional<TWallTime> at, std::chrono::milliseconds decideAhead,
                       TPttDriver::TReady ready) {
  Driver->CycleWanted(at, std::move(ready), decideAhead);
}

void TKeyedCycle::SoundEnds(TWallTime at, bool cut) {
  if (cut) {
    Driver->SoundFailed(at);
  } else {
    Driver->SoundEnds(at);
  }
}

void TKeyedCycle::RunPauses(TWallTime now, std::optional<TWallTime> playerEnd,
                            std::optional<TWallTime> cycleEnd) {
  // Told as a failed sound, not as the run's end, so the next cycle can key again.
  Driver->SoundFailed(SoundStopped(now, playerEnd, cycleEnd));
}

void TKeyedCycle::RunEnds(TWallTime now, std::optional<TWallTime> playerEnd,
                          std::optional<TWallTime> cycleEnd) {
  Driver->RunEnds(SoundStopped(now, playerEnd, cycleEnd));
}

TWallTime TKeyedCycle::SoundStopped(TWallTime now, std::optional<TWallTime> playerEnd,
                                    std::optional<TWallTime> cycleEnd) {
  // An end 3 s ahead becomes now + 1 s; one already past is kept.
  if (playerEnd) return std::min(*playerEnd, now + DrainLimit);
  // A cycle end still ahead was not reached, so now counts instead.
  return cycleEnd && *cycleEnd < now ? *cycleEnd : now;
}

}  // namespace varnel
