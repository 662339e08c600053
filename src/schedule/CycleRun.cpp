/*
 * Decides what a run does next from the times its caller passes in, reading no clock itself. Frame
 * runs hand the planning of starts to the frame schedule and copy its stop moment after each call
 * that can move it, while tick runs keep their own start, last tick and count. Both share the
 * record of the sounding cycle, which brings the next wake forward and shifts when a frame run's
 * clock is set.
 */
#include "schedule/CycleRun.h"

#include <algorithm>

namespace varnel {

TCycleRun::TCycleRun(const TCycleRunRule& rule)
    : Rule(rule), Frames(rule.Frame, rule.DurationMs, rule.Starts) {}

void TCycleRun::Begin(TUtcMs now, std::optional<TUtcMs> notBefore) {
  SoundEnd.reset();
  if (Ticks()) {
    TickFirst = notBefore ? std::max(now, *notBefore) : now;
    TickCycleStart = TickFirst;
    TickCycles = 0;
    Stop.reset();
    return;
  }
  Frames.Begin(now, notBefore);
  Stop = Frames.StopMoment();
}

TCycleRun::TStep TCycleRun::Due(TUtcMs now, bool send) {
  if (!Ticks()) {
    TStep step = Frames.Due(now, Rule.LeadMs, send);
    Stop = Frames.StopMoment();  // a first start moved on moves the stop with it
    return step;
  }
  TStep step;
  if (TickCycles == 0) {
    // The wait for the start time ends at the first tick that reaches it.
    if (now < TickFirst) return step;
    // The stop counts from the tick that really began the run: a start wanted at 1000 but ticked
    // at 1040 with a duration of 60000 stops at 61040.
    if (Rule.DurationMs) Stop = now + *Rule.DurationMs;
  } else {
    // Tested before the cycle length, so a tick that reaches both ends the run: cycles of 600 s in
    // 1200 s start at 0 and 600, not at 1200.
    if (Ended(now)) {
      step.Action = TAction::End;
      return step;
    }
    // Each cycle is measured from the tick that began it, so a late tick lengthens its cycle.
    if (now - TickCycleStart < Rule.Frame.CycleMs) return step;
  }
  step.Action = TAction::Start;
  step.Planned = now;
  step.Cycle = ++TickCycles;
  TickCycleStart = now;
  return step;
}

TUtcMs TCycleRun::WakeAt(TUtcMs now, std::optional<std::int64_t> watchMs) const {
  TUtcMs wake;
  if (Ticks()) {
    wake = TickCycles == 0 ? TickFirst : TickCycleStart + Rule.Frame.CycleMs;
    if (Stop && TickCycles > 0) wake = std::min(wake, *Stop);
  } else {
    wake = Frames.WakeAt(Rule.LeadMs);
  }
  if (SoundEnd) {
    wake = std::min(wake, SoundEnd->End);
    if (watchMs) wake = std::min(wake, now + *watchMs);
  }
  return wake;
}

void TCycleRun::CycleBegan(std::int64_t cycle, TUtcMs start, std::int64_t soundMs) {
  SoundEnd = TSounding{cycle, start, start + soundMs};
}

TUtcMs TCycleRun::ClockSet(TUtcMs now, std::optional<std::int64_t> stepMs) {
  if (Ticks()) return NextStart();  // the tick rule measures from its ticks alone
  if (stepMs && SmallClockStep(*stepMs)) {
    // The sound plays on in real time, so its end reads differently by the new clock: 10000
    // becomes 10040 after a step of 40.
    if (SoundEnd) SoundEnd->End += *stepMs;
    return NextStart();
  }
  std::optional<TUtcMs> soundEnds;
  if (SoundEnd) {
    if (stepMs) {
      SoundEnd->End += *stepMs;
      soundEnds = SoundEnd->End;
    } else {
      // Without the step the old end cannot be converted to the new clock, so no sound limits the
      // next start.
      SoundEnd.reset();
    }
  }
  const TUtcMs next = Frames.ClockSet(now, soundEnds, Rule.LeadMs);
  Stop = Frames.StopMoment();
  return next;
}

bool TCycleRun::ClockWentBack(TUtcMs now) const {
  if (Rule.Starts && !Ticks()) {
    const auto last = Frames.LastStartMade();
    return last && now < *last - Rule.LeadMs;
  }
  // Before the first start a long wait is normal, as a start time may lie many frames ahead.
  return !Ticks() && !Waiting() && Frames.NextStart() - now > Frames.Rule().FrameMs + Rule.LeadMs;
}

TUtcMs TCycleRun::FirstStart() const { return Ticks() ? TickFirst : Frames.FirstStart(); }

TUtcMs TCycleRun::NextStart() const {
  if (!Ticks()) return Frames.NextStart();
  return TickCycles == 0 ? TickFirst : TickCycleStart + Rule.Frame.CycleMs;
}

std::int64_t TCycleRun::Cycles() const { return Ticks() ? TickCycles : Frames.Cycles(); }

}  // namespace varnel
