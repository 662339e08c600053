#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clock/Clock.h"

namespace varnel {

inline constexpr std::int64_t MsPerSecond = 1000;
inline constexpr std::int64_t MsPerUtcDay = 86400000;

// A frame start missed by more than this is skipped rather than sent late: a receiver that
// stacks frames gains nothing from a cycle that starts somewhere else in its frame.
inline constexpr std::int64_t MissToleranceMs = 1000;

// Where cycles start. With a frame, cycles start at the moments t where (t - offset) is a whole
// multiple of the frame since the Unix epoch, so a receiver cutting the band into frames finds
// the signal at the same place in each. Without one (frame 0) the first cycle starts when the
// run begins and the rest follow it at whole cycle lengths.
struct TFrameRule {
  std::int64_t CycleMs = 0;
  std::int64_t FrameMs = 0;  // 0: no frame
  std::int64_t OffsetMs = 0;
};

// Why a rule cannot run, or nothing: a frame shorter than the cycle would make cycles overlap.
std::optional<std::string> FrameRuleProblem(const TFrameRule& rule);

// The first moment at or after `t` where (moment - offset) is a whole multiple of `frameMs`.
TUtcMs FrameStartAtOrAfter(std::int64_t frameMs, std::int64_t offsetMs, TUtcMs t);

// When a time of day next comes on a clock that counts whole days from its epoch's midnight:
// today while `nowMs` is before it, tomorrow once it has come (equal counts as come). Shared by
// the window (local days) and the beacon (UTC days).
std::int64_t NextTimeOfDay(std::int64_t nowMs, std::int64_t timeOfDayMs);

class IStartRule;

// The planned starts of one run, decided from the clock alone. Every start is computed from the
// frame, never from the moment the previous cycle really began, so lateness never adds up.
// The schedule only plans; the caller waits, plays and reports.
class TFrameSchedule {
 public:
  enum class TAction {
    Wait,   // nothing is due yet
    Start,  // start the cycle planned at Planned (LateMs after it, at most the tolerance)
    Skip,   // the planned start was missed by more than the tolerance: Skipped frame starts
            // are dropped and Next is the new plan; nothing is sent late
    Hold,   // a start was due but the caller sends nothing now (the clock is not trusted):
            // it passes without counting as a cycle
    End,    // the run's stop moment has come: the sound stops now
  };
  struct TStep {
    TAction Action = TAction::Wait;
    TUtcMs Planned = 0;        // Start, Skip: the start that was due
    std::int64_t LateMs = 0;   // Start, Skip: how long after it the clock stands
    std::int64_t Skipped = 0;  // Skip: frame starts dropped
    std::int64_t Cycle = 0;    // Start: the run's cycle number, from 1
  };

  // `rule` must pass FrameRuleProblem. `durationMs`: the run ends that long after its first
  // start, the sound stopping at that moment. With `starts` (a timetable, which must outlive the
  // schedule) the starts are its own and the frame is not used.
  TFrameSchedule(const TFrameRule& rule, std::optional<std::int64_t> durationMs,
                 const IStartRule* starts = nullptr);

  // The run begins at `now`: the first start is the first frame start at or after `now`, or
  // after `notBefore` when that is later (a start time). Without a frame it is `now` itself (or
  // `notBefore`), and the frame becomes one cycle long from there.
  void Begin(TUtcMs now, std::optional<TUtcMs> notBefore = std::nullopt);

  // The next planned start.
  TUtcMs NextStart() const { return Next; }
  // The first start of the run, and the moment it ends (none without a duration).
  TUtcMs FirstStart() const { return First; }
  std::optional<TUtcMs> StopMoment() const { return Stop; }
  // When the caller has to look again: `leadMs` before the next start, or the stop moment.
  TUtcMs WakeAt(std::int64_t leadMs) const;

  // What is due at `now`. A start counts as due `leadMs` before it, so the caller can hand the
  // player its moment ahead. A start at or after the stop moment is never due: the run ends.
  // With `send` false a start that is due is held instead of started.
  TStep Due(TUtcMs now, std::int64_t leadMs = 0, bool send = true);

  // The clock was set. The next start becomes the next frame start by the new clock that
  // leaves the cycle now sounding whole (its last second may go, as for a late start), never
  // before a start time and never a start already made; `soundEnds` is where the sounding
  // cycle ends by the new clock, none when nothing sounds. Before the first start, the next
  // leaves `leadMs`, as Begin's caller leaves it. Returns the new next start.
  TUtcMs ClockSet(TUtcMs now, std::optional<TUtcMs> soundEnds, std::int64_t leadMs = 0);

  std::int64_t Cycles() const { return CycleCount; }
  // The last start made, none before the first.
  std::optional<TUtcMs> LastStartMade() const { return LastStart; }
  const TFrameRule& Rule() const { return Frame; }

 private:
  // The first start, and the stop moment that counts from it.
  void PlanFirst(TUtcMs first);
  // The first start at or after `t`, by the frame or by the start rule.
  TUtcMs StartAtOrAfter(TUtcMs t) const;

  TFrameRule Frame;
  const IStartRule* Starts = nullptr;
  std::optional<std::int64_t> DurationMs;
  TUtcMs First = 0;
  TUtcMs Next = 0;
  std::optional<TUtcMs> NotBefore;
  std::optional<TUtcMs> LastStart;
  std::optional<TUtcMs> Stop;
  std::int64_t CycleCount = 0;
};

}  // namespace varnel
