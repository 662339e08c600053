#pragma once

#include <cstdint>
#include <optional>

#include "schedule/FrameSchedule.h"

namespace varnel {

class IStartRule;

// When a run's cycles start.
struct TCycleRunRule {
  enum class TKind {
    // Cycles on UTC frames (or a timetable's own starts): the beacon, and the window's runs
    // locked to UTC frames. Each start is handed over `LeadMs` before it.
    UtcFrames,
    // The window's own rule when not locked: the first cycle at the tick that reaches the start
    // time (or at once), each next one at the first tick a whole cycle after the tick that began
    // the last, and the run's end at the first tick at or after its stop moment. Times are
    // whatever clock the ticks read (the window's local clock).
    Tick,
  };
  TKind Kind = TKind::UtcFrames;
  TFrameRule Frame;                        // UtcFrames; Tick uses its cycle only
  const IStartRule* Starts = nullptr;      // UtcFrames: a timetable, which must outlive the run
  std::optional<std::int64_t> DurationMs;  // from the first start
  std::int64_t LeadMs = 0;                 // UtcFrames: how early a start is due
};

// The run's logic, the same for the window and the unattended beacon: given the time and what
// happened (a cycle began, its sound ended, the clock was set) it says what is due now and when
// it next wants to look. It never waits and never plays: the beacon drives it from its blocking
// wait, the window from its timers. A cycle whose sound or keying failed is simply never said
// to have begun; the next start stays where it was planned.
class TCycleRun {
 public:
  using TAction = TFrameSchedule::TAction;
  using TStep = TFrameSchedule::TStep;

  explicit TCycleRun(const TCycleRunRule& rule);

  // The run begins at `now`; the first start is not before `notBefore`.
  void Begin(TUtcMs now, std::optional<TUtcMs> notBefore = std::nullopt);

  // What is due at `now`: a start (its lead before it with frames, at the tick itself with the
  // tick rule), a missed start skipped, a start held (`send` false: it passes unsent), or the
  // run's end. A start at or after the stop moment is never due.
  TStep Due(TUtcMs now, bool send = true);
  // Whether the run's end has come at `now`, without anything else being decided.
  bool Ended(TUtcMs now) const { return Stop && now >= *Stop; }
  // When the caller has to look again: the next start less the lead, the stop moment, and
  // while a cycle sounds its end (and every `watchMs` meanwhile, when given).
  TUtcMs WakeAt(TUtcMs now, std::optional<std::int64_t> watchMs = std::nullopt) const;

  // What happened: the cycle `cycle` planned at `start` sounds, for `soundMs`.
  void CycleBegan(std::int64_t cycle, TUtcMs start, std::int64_t soundMs);
  // The sounding cycle's sound is over (ended, cut or stopped).
  void SoundEnded() { SoundEnd.reset(); }
  // The clock was set by `stepMs` (by another clock that nobody sets); none when the step is
  // not known, in which case the sounding cycle is no longer followed. Returns the next start,
  // the next frame start by the new clock that leaves a sounding cycle whole; a first start
  // leaves the run its lead, as at the beginning. A step smaller than SmallClockStepMs keeps
  // the plan: a time service that nudges the clock by milliseconds moves no start.
  TUtcMs ClockSet(TUtcMs now, std::optional<std::int64_t> stepMs);
  static constexpr std::int64_t SmallClockStepMs = 100;
  static bool SmallClockStep(std::int64_t stepMs) {
    return stepMs > -SmallClockStepMs && stepMs < SmallClockStepMs;
  }
  // For a caller without a clock nobody sets: a next start further than a frame and the lead
  // away (with a timetable: the clock before the last start made, less the lead) can only mean
  // the clock went back.
  bool ClockWentBack(TUtcMs now) const;

  // Before the first start.
  bool Waiting() const { return Cycles() == 0; }
  TUtcMs FirstStart() const;
  TUtcMs NextStart() const;
  std::optional<TUtcMs> StopMoment() const { return Stop; }
  std::int64_t Cycles() const;
  std::int64_t LeadMs() const { return Rule.LeadMs; }
  const TCycleRunRule& Rules() const { return Rule; }

  // The sounding cycle: its number, its planned start and where its sound ends.
  struct TSounding {
    std::int64_t Cycle = 0;
    TUtcMs Start = 0;
    TUtcMs End = 0;
  };
  std::optional<TSounding> Sounding() const { return SoundEnd; }

 private:
  bool Ticks() const { return Rule.Kind == TCycleRunRule::TKind::Tick; }

  TCycleRunRule Rule;
  TFrameSchedule Frames;  // UtcFrames
  // Tick: the first start's earliest moment, the tick that began the last cycle, the count.
  TUtcMs TickFirst = 0;
  TUtcMs TickCycleStart = 0;
  std::int64_t TickCycles = 0;
  std::optional<TUtcMs> Stop;
  std::optional<TSounding> SoundEnd;
};

}  // namespace varnel
