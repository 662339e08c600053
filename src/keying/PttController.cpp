#include "keying/PttController.h"

#include <algorithm>
#include <thread>

namespace varnel {

TPttController::TPttController(IPttLine& line, TPttTiming timing) : Line(line), Rules(timing) {}

std::chrono::milliseconds TPttController::AllowanceFor(const TPttLineState& state) {
  if (!state.Latency) return KeyingAllowance;
  return std::clamp(2 * *state.Latency + std::chrono::milliseconds(20), LeastKeyingAllowance,
                    KeyingAllowance);
}

bool TPttController::NewError(const TPttLineState& state) const {
  return !state.Error.empty() && state.ErrorCall != ReportedErrorCall;
}

bool TPttController::Confirmed(const TPttLineState& state) const {
  return Wanted && !KeyAt && state.Done > Asked && state.Keyed && state.Error.empty();
}

void TPttController::Want(bool keyed) {
  // A transmitter keyed from unkeyed has sent nothing yet: a run stopped now needs no tail.
  if (keyed && !Wanted) Sounded = false;
  if (keyed) UnkeyRetriesDone = 0;
  Wanted = keyed;
  Line.Request(keyed);
}

void TPttController::Key(TWallTime now) {
  Asked = Line.State(now).Begun;
  Want(true);
}

void TPttController::CycleWanted(TWallTime now, std::optional<TWallTime> at,
                                 std::chrono::milliseconds decideAhead) {
  if (!Running) {
    Running = true;
    FirstKeying = true;
  }
  UnkeyAt.reset();
  Waiting = true;
  KeyAt.reset();
  DecideBy.reset();
  if (at) {
    DecideBy = *at - decideAhead;
    // The lead ends by the first sample, the answer comes by the decision: whichever is earlier
    // sets the keying, with the time the rig takes to answer.
    const TWallTime keyAt = *at - std::max(Rules.Lead, decideAhead) - AllowanceFor(Line.State(now));
    if (keyAt > now) {
      KeyAt = keyAt;
      return;
    }
  }
  Key(now);
}

void TPttController::SoundEnds(TWallTime at) {
  LastSoundEnd = at;
  if (Running && Rules.PerCycle && Wanted) UnkeyAt = at + Rules.Tail;
}

void TPttController::SoundFailed(TWallTime at) {
  LastSoundEnd = at;
  if (Running && Wanted) UnkeyAt = at + Rules.Tail;
}

void TPttController::CycleLost(TWallTime now) {
  Waiting = false;
  KeyAt.reset();
  DecideBy.reset();
  if (!Wanted) return;
  // The sound before this cycle may still be playing out (cycles back to back): the tail
  // after it is kept.
  TWallTime unkey = now;
  if (LastSoundEnd && Sounded) unkey = std::max(now, *LastSoundEnd + Rules.Tail);
  if (unkey > now) {
    UnkeyAt = unkey;
  } else {
    UnkeyAt.reset();
    Want(false);
  }
}

void TPttController::RunEnds(TWallTime soundStopped) {
  const bool wasWaiting = Waiting;
  Running = false;
  Waiting = false;
  FirstKeying = false;
  KeyAt.reset();
  DecideBy.reset();
  if (!Wanted) return;
  if (wasWaiting && !Sounded) {
    // Nothing was sent since the transmitter was asked keyed: no tail to wait for.
    UnkeyAt.reset();
    Want(false);
    return;
  }
  // Where the host says the sound stopped stands over an end told before: a cycle's planned end
  // that the stop cut short, or the moment of the stop before the card's buffer had drained.
  UnkeyAt = soundStopped + Rules.Tail;
}

TPttStep TPttController::Poll(TWallTime now) {
  TPttStep step;
  if (KeyAt && now >= *KeyAt) {
    KeyAt.reset();
    Key(now);
  }
  if (UnkeyAt && now >= *UnkeyAt) {
    UnkeyAt.reset();
    Want(false);
  }
  const TPttLineState state = Line.State(now);
  if (NewError(state)) {
    ReportedErrorCall = state.ErrorCall;
    if (Waiting) {
      if (FirstKeying) {
        step.RunFailed = state.Error;
        Running = false;
        FirstKeying = false;
      } else {
        step.CycleFailed = state.Error;
      }
      // Whatever the failed call did to the transmitter, it is to end unkeyed.
      CycleLost(now);
    } else {
      step.Warnings.push_back(state.Error);
      // An unkeying that failed while the rig last held the key: asked again shortly, unless a
      // cycle or a tail has set the next change meanwhile.
      if (!Wanted && state.Keyed && !UnkeyAt && UnkeyRetriesDone < UnkeyRetries) {
        ++UnkeyRetriesDone;
        UnkeyAt = now + UnkeyRetryPause;
      }
    }
  } else if (Waiting && Confirmed(state)) {
    Waiting = false;
    FirstKeying = false;
    DecideBy.reset();
    Sounded = true;
    step.StartSound = std::max(now, state.Since + Rules.Lead);
  } else if (Waiting && DecideBy && now >= *DecideBy) {
    // Nothing may sound on a keying that has not answered: the rig may have dropped the key.
    step.CycleFailed = Line.Name() + " did not confirm the keying before the cycle's start";
    FirstKeying = false;
    CycleLost(now);
  }
  return step;
}

std::optional<TWallTime> TPttController::NextDeadline(TWallTime now) const {
  std::optional<TWallTime> next = UnkeyAt;
  if (KeyAt && (!next || *KeyAt < *next)) next = KeyAt;
  if (Waiting && DecideBy && (!next || *DecideBy < *next)) next = DecideBy;
  const TPttLineState state = Line.State(now);
  // A call that may overrun its limit: its failure is news at the deadline.
  if (state.Deadline && *state.Deadline > now && (!next || *state.Deadline < *next))
    next = state.Deadline;
  return next;
}

bool TPttController::Settled(TWallTime now) const {
  return !Running && !Waiting && !KeyAt && !UnkeyAt && !Wanted && !Line.State(now).Busy;
}

bool WaitUntilSettled(TPttController& controller, TWallTime deadline,
                      std::vector<std::string>& warnings) {
  constexpr auto Step = std::chrono::milliseconds(5);
  for (;;) {
    const TWallTime now = std::chrono::system_clock::now();
    TPttStep step = controller.Poll(now);
    warnings.insert(warnings.end(), step.Warnings.begin(), step.Warnings.end());
    if (controller.Settled(now)) return true;
    if (now >= deadline) return false;
    TWallTime wake = std::min(deadline, now + Step);
    if (const auto next = controller.NextDeadline(now); next && *next < wake) wake = *next;
    std::this_thread::sleep_until(wake);
  }
}

}  // namespace varnel
