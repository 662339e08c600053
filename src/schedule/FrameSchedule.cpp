#include "schedule/FrameSchedule.h"

#include <algorithm>

#include "schedule/StartRule.h"

namespace varnel {

namespace {

// Rounds toward minus infinity, for moments before the epoch or an offset after them.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string Seconds(std::int64_t ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000.0);
}

}  // namespace

std::optional<std::string> FrameRuleProblem(const TFrameRule& rule) {
  if (rule.CycleMs <= 0) return "the cycle is empty";
  if (rule.FrameMs < 0) return "the frame cannot be negative";
  if (rule.FrameMs == 0 && rule.OffsetMs != 0) return "an offset needs a frame";
  if (rule.FrameMs > 0 && rule.FrameMs < rule.CycleMs)
    return "the frame of " + Seconds(rule.FrameMs) + " s is shorter than the cycle of " +
           Seconds(rule.CycleMs) + " s: cycles would overlap";
  return std::nullopt;
}

TUtcMs FrameStartAtOrAfter(std::int64_t frameMs, std::int64_t offsetMs, TUtcMs t) {
  const std::int64_t k = -FloorDiv(-(t - offsetMs), frameMs);  // ceiling
  return offsetMs + k * frameMs;
}

std::int64_t NextTimeOfDay(std::int64_t nowMs, std::int64_t timeOfDayMs) {
  const std::int64_t midnight = FloorDiv(nowMs, MsPerUtcDay) * MsPerUtcDay;
  const std::int64_t today = midnight + timeOfDayMs;
  return nowMs < today ? today : today + MsPerUtcDay;
}

TFrameSchedule::TFrameSchedule(const TFrameRule& rule, std::optional<std::int64_t> durationMs,
                               const IStartRule* starts)
    : Frame(rule), Starts(starts), DurationMs(durationMs) {}

TUtcMs TFrameSchedule::StartAtOrAfter(TUtcMs t) const {
  return Starts ? Starts->StartAtOrAfter(t) : FrameStartAtOrAfter(Frame.FrameMs, Frame.OffsetMs, t);
}

void TFrameSchedule::Begin(TUtcMs now, std::optional<TUtcMs> notBefore) {
  const TUtcMs from = notBefore ? std::max(now, *notBefore) : now;
  if (Frame.FrameMs == 0 && !Starts) {
    // Free-running: the grid of whole cycles through the first start, which then serves for
    // missed starts and clock changes just as a frame does.
    Frame.FrameMs = Frame.CycleMs;
    Frame.OffsetMs = from - FloorDiv(from, Frame.CycleMs) * Frame.CycleMs;
  }
  NotBefore = notBefore;
  LastStart.reset();
  CycleCount = 0;
  PlanFirst(StartAtOrAfter(from));
}

void TFrameSchedule::PlanFirst(TUtcMs first) {
  First = Next = first;
  Stop.reset();
  if (DurationMs) Stop = First + *DurationMs;
}

TUtcMs TFrameSchedule::WakeAt(std::int64_t leadMs) const {
  if (!Stop) return Next - leadMs;
  // A start at or after the stop is never made: only the stop is waited for.
  return Next >= *Stop ? *Stop : std::min(Next - leadMs, *Stop);
}

TFrameSchedule::TStep TFrameSchedule::Due(TUtcMs now, std::int64_t leadMs, bool send) {
  TStep step;
  if (Stop && now >= *Stop) {
    step.Action = TAction::End;
    return step;
  }
  if (now < Next - leadMs || (Stop && Next >= *Stop)) return step;

  step.Planned = Next;
  step.LateMs = now - Next;
  if (step.LateMs > MissToleranceMs) {
    const TUtcMs next = StartAtOrAfter(now);
    step.Action = TAction::Skip;
    if (Starts) {
      for (TUtcMs t = Next; t < next; t = Starts->StartAtOrAfter(t + 1)) ++step.Skipped;
    } else {
      step.Skipped = (next - Next) / Frame.FrameMs;
    }
    if (CycleCount == 0)
      PlanFirst(next);
    else
      Next = next;
    return step;
  }
  // A frame holds a cycle; a start rule's next start is after this one.
  const TUtcMs following = StartAtOrAfter(Starts ? Next + 1 : Next + Frame.CycleMs);
  if (!send) {
    step.Action = TAction::Hold;
    if (CycleCount == 0)
      PlanFirst(following);
    else
      Next = following;
    return step;
  }
  step.Action = TAction::Start;
  step.Cycle = ++CycleCount;
  LastStart = Next;
  Next = following;
  return step;
}

TUtcMs TFrameSchedule::ClockSet(TUtcMs now, std::optional<TUtcMs> soundEnds, std::int64_t leadMs) {
  TUtcMs lower = now - MissToleranceMs;
  // Nothing was handed over yet: a first start sooner than the lead could not be placed on time.
  if (CycleCount == 0) lower = std::max(lower, now + leadMs);
  if (soundEnds) lower = std::max(lower, *soundEnds - MissToleranceMs);
  // A start time is a moment, not a clock reading: it stays where it was.
  if (CycleCount == 0 && NotBefore) lower = std::max(lower, *NotBefore);
  TUtcMs next = StartAtOrAfter(lower);
  // Unless the clock went back before it, the start just made is not made again.
  if (LastStart && now >= *LastStart && next <= *LastStart) next = StartAtOrAfter(*LastStart + 1);
  if (CycleCount == 0)
    PlanFirst(next);
  else
    Next = next;
  return Next;
}

}  // namespace varnel
