#include "keying/PttController.h"

#include <algorithm>
#include <thread>

namespace varnel {

TPttController::TPttController(IPttLine& line, TPttTiming timing) : Line(line), Rules(timing) {}

std::chrono::milliseconds TPttController::AllowanceFor(const TPttLineState& state) {
  if (!state.Latency) return KeyingAllowance;
  return std::min(KeyingAllowance, 2 * *state.Latency + std::chrono::milliseconds(20));
}

bool TPttController::NewError(const TPttLineState& state) const {
  return !state.Error.empty() && state.ErrorCall != ReportedErrorCall;
}

void TPttController::Want(bool keyed) {
  Wanted = keyed;
  if (keyed) Sounded = false;
  Line.Request(keyed);
}

std::optional<TWallTime> TPttController::CycleWanted(TWallTime now, std::optional<TWallTime> at) {
  if (!Running) {
    Running = true;
    FirstKeying = true;
  }
  UnkeyAt.reset();
  const TPttLineState state = Line.State(now);
  if (Wanted && !state.Busy && state.Keyed && state.Error.empty()) {
    FirstKeying = false;
    Waiting = false;
    Sounded = true;
    // Keying again costs one short call and gives the transmitter back to a run whose rig lost
    // it (a rigctld restarted) by the next cycle.
    if (!Rules.PerCycle) Line.Request(true);
    return std::max(now, state.Since + Rules.Lead);
  }
  Waiting = true;
  if (Wanted && state.Busy) return std::nullopt;  // the keying asked for is on its way
  if (at && *at - Rules.Lead - AllowanceFor(state) > now) {
    KeyAt = *at - Rules.Lead - AllowanceFor(state);
    return std::nullopt;
  }
  KeyAt.reset();
  Want(true);
  return std::nullopt;
}

void TPttController::SoundEnds(TWallTime at) {
  if (Running && Rules.PerCycle && Wanted) UnkeyAt = at + Rules.Tail;
}

void TPttController::SoundFailed(TWallTime at) {
  if (Running && Wanted) UnkeyAt = at + Rules.Tail;
}

void TPttController::RunEnds(TWallTime soundStopped) {
  const bool wasWaiting = Waiting;
  Running = false;
  Waiting = false;
  FirstKeying = false;
  KeyAt.reset();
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
    Want(true);
  }
  if (UnkeyAt && now >= *UnkeyAt) {
    UnkeyAt.reset();
    Want(false);
  }
  const TPttLineState state = Line.State(now);
  if (NewError(state)) {
    ReportedErrorCall = state.ErrorCall;
    if (Waiting) {
      Waiting = false;
      if (FirstKeying) {
        step.RunFailed = state.Error;
        Running = false;
        FirstKeying = false;
      } else {
        step.CycleFailed = state.Error;
      }
      // Whatever the failed call did to the transmitter, it is to end unkeyed.
      Want(false);
    } else {
      step.Warnings.push_back(state.Error);
    }
  } else if (Waiting && Wanted && !state.Busy && state.Keyed && state.Error.empty()) {
    Waiting = false;
    FirstKeying = false;
    Sounded = true;
    step.StartSound = std::max(now, state.Since + Rules.Lead);
  }
  return step;
}

std::optional<TWallTime> TPttController::NextDeadline(TWallTime now) const {
  std::optional<TWallTime> next = UnkeyAt;
  if (KeyAt && (!next || *KeyAt < *next)) next = KeyAt;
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
