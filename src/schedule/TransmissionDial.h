#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "clock/Clock.h"
#include "keying/DialChange.h"
#include "keying/PttMethod.h"
#include "keying/RigDial.h"
#include "schedule/TimetableRule.h"

namespace varnel {

// The rig's dial before one transmission of a timetable, for a run that never waits on it. Once
// nothing sounds or is keyed any more (the sound before has ended and the transmitter's tail
// after it has passed), the dial the transmission's entry sets, if any, is set and read back on
// a thread of its own within its limit. The run looks again (Poll) until it is Ready, when the
// transmission may be handed to the player, or Failed: the transmission is then skipped before
// anything is keyed, and the reason said; the next one tries again with its own. The beacon
// looks from its blocking wait, the window from a timer.
class TTransmissionDial {
 public:
  // How long a rig gets to set the dial and read it back.
  static constexpr std::chrono::milliseconds DialLimit{5000};
  // How often a run looks again while it waits.
  static constexpr std::chrono::milliseconds PollEvery{10};

  enum class TState { Quieting, Tuning, Ready, Failed };

  // `hz`: the dial of the transmission's entry; none leaves the rig where it is. `keying`: the
  // way the transmitter is keyed, whose rig is tuned (rig: or rigctld:). `tail`: how long the
  // transmitter stays keyed after a sound ends.
  TTransmissionDial(IRigDialFactory& dials, TPttMethod keying, std::optional<std::int64_t> hz,
                    std::chrono::milliseconds tail, std::chrono::milliseconds limit = DialLimit);

  // Moves on at `now` (by the run's clock): `soundEnd` is where the sound before ends, none
  // when nothing has sounded. Returns the state reached.
  TState Poll(TUtcMs now, std::optional<TUtcMs> soundEnd);
  TState State() const { return Now; }
  // Why it failed, in the operator's words.
  const std::string& Problem() const { return Why; }

  // How much earlier than its output needs a run on `rule` hands each transmission over: the
  // dial's limit when an entry sets the dial, so that a slow rig still leaves the start on time.
  static std::int64_t LeadMs(const TTimetableRule& rule,
                             std::chrono::milliseconds limit = DialLimit);

 private:
  void Fail(std::string problem);

  IRigDialFactory& Dials;
  TPttMethod Keying;
  std::optional<std::int64_t> Hz;
  std::chrono::milliseconds Tail;
  std::chrono::milliseconds Limit;
  TState Now = TState::Quieting;
  std::unique_ptr<TDialChange> Change;
  std::string Why;
};

}  // namespace varnel
