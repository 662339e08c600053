/*
 * Drives the frame schedule with made-up moments, so that hours of starts, late calls and clock
 * changes are checked without waiting. Begin fixes the first start; each Due then answers for one
 * moment and, on a start, skip or hold, moves the next start on, while ClockSet plans it anew from
 * the changed clock. A row's events share one schedule, so each expected value depends on the
 * events before it. Separate tests cover a lead before the start, the next occurrence of a time of
 * day, and the rules that are refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "schedule/FrameSchedule.h"

namespace varnel {
namespace {

using TAction = TFrameSchedule::TAction;

// 2024-05-01 00:00:00 UTC, a plain Wednesday.
constexpr TUtcMs Day = 1714521600000;

// Days shifts the moment by whole UTC days: T(14, 0, 0, 0, 1) is 14:00 on the day after Day.
constexpr TUtcMs T(int h, int m, int s, int ms = 0, int days = 0) {
  return Day + days * MsPerUtcDay + ((h * 60LL + m) * 60 + s) * 1000 + ms;
}
// The rules and durations take milliseconds: Min(10) is 600000.
constexpr std::int64_t Min(int minutes) { return minutes * 60000LL; }

// One thing that happens to the schedule, and what it must answer.
struct TEvent {
  // DueHeld asks Due with its last argument false, which turns a start that is due into a Hold.
  enum { Due, ClockSet, DueHeld } Kind;
  TUtcMs At;
  TAction Action = TAction::Wait;  // Due: the answer
  // Compared after every event, Wait and End included, so each event has to state it.
  TUtcMs Next = 0;                 // the next start afterwards
  TUtcMs Planned = 0;              // Start, Skip, Hold: the start that was due
  // How many starts were missed, the one in Planned included; compared for Skip alone.
  std::int64_t Skipped = 0;
  // Given when a cycle is sounding as the clock changes; left empty between cycles or before the
  // first.
  std::optional<TUtcMs> SoundEnds = std::nullopt;  // ClockSet: by the new clock
};

struct TCase {
  const char* Name;
  TFrameRule Rule;
  // Empty for a run without an end.
  std::optional<std::int64_t> Duration;
  TUtcMs BeginAt;
  std::optional<TUtcMs> NotBefore;
  TUtcMs First;
  std::vector<TEvent> Events;
  // Left empty, the row checks that the schedule has no stop moment.
  std::optional<TUtcMs> Stop = std::nullopt;  // at the end
};

TEST(FrameSchedule, PlansStartsFromTheFrameAndTheClock) {
  // Cycle, frame and offset: 2 min of sound leaves 8 min free in each frame, so a clock change can
  // fall between cycles.
  const TFrameRule tenMinutes{Min(2), Min(10), 0};
  // The cycle fills its frame, so the next start comes the moment the sound ends and a clock
  // change falls within a cycle.
  const TFrameRule backToBack{Min(10), Min(10), 0};
  // A start 1000 ms late is still made; at 1001 ms it is skipped. At 13:05:00 the starts of 12:30,
  // 12:40, 12:50 and 13:00 are gone: 4 skipped, next 13:10. A clock set to 12:25 with sound until
  // 12:34 passes over 12:30 and plans 12:40. With sound until 12:20:00.500 the 12:20:00 start is
  // kept, as the overlap is under a second. With the clock back at 12:09:59.500 and sound until
  // 12:19:59, 12:10:00 is not planned again; 12:20:00 stays.
  const TCase cases[] = {
      {"frame starts: each from the frame, a late start adds nothing",
       tenMinutes,
       {},
       T(12, 3, 17, 250),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 9, 59, 999), TAction::Wait, T(12, 10, 0)},
        {TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::Due, T(12, 20, 0, 900), TAction::Start, T(12, 30, 0), T(12, 20, 0)},
        {TEvent::Due, T(12, 30, 0, 3), TAction::Start, T(12, 40, 0), T(12, 30, 0)}}},
      {"begun exactly on a frame start: that one is the first",
       tenMinutes,
       {},
       T(12, 10, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)}}},
      {"offset: frame starts 30 s into each frame",
       {Min(2), Min(10), 30000},
       {},
       T(12, 0, 31),
       {},
       T(12, 10, 30),
       {{TEvent::Due, T(12, 10, 30), TAction::Start, T(12, 20, 30), T(12, 10, 30)}}},
      {"no frame: at once, then whole cycles from the first planned start",
       {Min(2), 0, 0},
       {},
       T(12, 3, 17, 250),
       {},
       T(12, 3, 17, 250),
       {{TEvent::Due, T(12, 3, 17, 250), TAction::Start, T(12, 5, 17, 250), T(12, 3, 17, 250)},
        {TEvent::Due, T(12, 5, 17, 900), TAction::Start, T(12, 7, 17, 250), T(12, 5, 17, 250)},
        {TEvent::Due, T(12, 9, 30), TAction::Skip, T(12, 11, 17, 250), T(12, 7, 17, 250), 2}}},
      {"missed by a second is sent late, by more is skipped, never several at once",
       tenMinutes,
       {},
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 1, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::Due, T(12, 20, 1, 1), TAction::Skip, T(12, 30, 0), T(12, 20, 0), 1},
        {TEvent::Due, T(13, 5, 0), TAction::Skip, T(13, 10, 0), T(12, 30, 0), 4},
        {TEvent::Due, T(13, 10, 0), TAction::Start, T(13, 20, 0), T(13, 10, 0)}}},
      {"clock set back within a cycle: the cycle stays whole, no start is made twice",
       backToBack,
       {},
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::ClockSet, T(12, 9, 59, 500), TAction::Wait, T(12, 20, 0), 0, 0, T(12, 19, 59)}}},
      {"clock set back by an hour: the next frame start by the new clock",
       tenMinutes,
       {},
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::ClockSet, T(11, 11, 0), TAction::Wait, T(11, 20, 0)},
        {TEvent::Due, T(11, 20, 0), TAction::Start, T(11, 30, 0), T(11, 20, 0)}}},
      {"clock set forward while a cycle sounds: the first frame start after its end",
       backToBack,
       {},
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::ClockSet, T(12, 25, 0), TAction::Wait, T(12, 40, 0), 0, 0, T(12, 34, 0)}}},
      {"clock set forward by less than a second: the cycle loses its last half second",
       backToBack,
       {},
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::ClockSet, T(12, 15, 0, 500), TAction::Wait, T(12, 20, 0), 0, 0,
         T(12, 20, 0, 500)}}},
      {"clock set forward between cycles just past a frame start: sent late",
       tenMinutes,
       {},
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::ClockSet, T(12, 30, 0, 400), TAction::Wait, T(12, 30, 0)},
        {TEvent::Due, T(12, 30, 0, 400), TAction::Start, T(12, 40, 0), T(12, 30, 0)}}},
      {"duration ending mid-cycle: the run ends at its stop moment",
       tenMinutes,
       Min(15),
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::Due, T(12, 20, 0), TAction::Start, T(12, 30, 0), T(12, 20, 0)},
        {TEvent::Due, T(12, 24, 59, 999), TAction::Wait, T(12, 30, 0)},
        {TEvent::Due, T(12, 25, 0), TAction::End, T(12, 30, 0)}},
       T(12, 25, 0)},
      {"duration of whole frames: no start at the stop moment",
       backToBack,
       Min(10),
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::Due, T(12, 10, 0), TAction::Start, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::Due, T(12, 20, 0), TAction::End, T(12, 20, 0)}},
       T(12, 20, 0)},
      {"start time: the first frame start at or after it",
       {Min(2), Min(10), 30000},
       {},
       T(13, 0, 0),
       T(14, 3, 0),
       T(14, 10, 30),
       {{TEvent::Due, T(14, 10, 30), TAction::Start, T(14, 20, 30), T(14, 10, 30)}}},
      {"clock set before the first start: the start time stays, the stop moves with the start",
       tenMinutes,
       Min(30),
       T(13, 0, 0),
       T(14, 0, 0),
       T(14, 0, 0),
       {{TEvent::ClockSet, T(12, 0, 0), TAction::Wait, T(14, 0, 0)},
        {TEvent::ClockSet, T(14, 5, 0), TAction::Wait, T(14, 10, 0)}},
       T(14, 40, 0)},
      {"a start held while the clock is not trusted is no cycle",
       tenMinutes,
       {},
       T(12, 5, 0),
       {},
       T(12, 10, 0),
       {{TEvent::DueHeld, T(12, 10, 0), TAction::Hold, T(12, 20, 0), T(12, 10, 0)},
        {TEvent::Due, T(12, 20, 0), TAction::Start, T(12, 30, 0), T(12, 20, 0)}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // An empty answer means the rule can run. A failure here ends the whole test, later rows
    // included.
    ASSERT_FALSE(FrameRuleProblem(c.Rule));
    TFrameSchedule schedule(c.Rule, c.Duration);
    schedule.Begin(c.BeginAt, c.NotBefore);
    EXPECT_EQ(schedule.FirstStart(), c.First);
    // Counts Start answers alone: after the hold at 12:10, the 12:20 start is still cycle 1.
    std::int64_t cycles = 0;
    for (std::size_t i = 0; i < c.Events.size(); ++i) {
      const TEvent& e = c.Events[i];
      SCOPED_TRACE("event " + std::to_string(i + 1));
      if (e.Kind == TEvent::ClockSet) {
        // ClockSet returns the newly planned next start; there is no step to compare, so the loop
        // goes on.
        EXPECT_EQ(schedule.ClockSet(e.At, e.SoundEnds), e.Next);
        continue;
      }
      // The lead is 0 throughout the table, so a start falls due exactly at its planned moment.
      const auto step = schedule.Due(e.At, 0, e.Kind == TEvent::Due);
      EXPECT_EQ(step.Action, e.Action);
      if (e.Action == TAction::Start) {
        EXPECT_EQ(step.Cycle, ++cycles);
        // Counted from the planned start: the 12:20:00 one made at 12:20:00.900 is 900 ms late.
        EXPECT_EQ(step.LateMs, e.At - e.Planned);
      }
      // Wait and End name no start that was due.
      if (e.Action != TAction::Wait && e.Action != TAction::End) {
        EXPECT_EQ(step.Planned, e.Planned);
      }
      if (e.Action == TAction::Skip) {
        EXPECT_EQ(step.Skipped, e.Skipped);
      }
      EXPECT_EQ(schedule.NextStart(), e.Next);
    }
    EXPECT_EQ(schedule.Cycles(), cycles);
    // Read after the last event because a clock change can move it: 30 min from a first start
    // moved to 14:10 gives 14:40.
    EXPECT_EQ(schedule.StopMoment(), c.Stop);
  }
}

TEST(FrameSchedule, ALeadMakesTheStartDueEarlyAndTheStopMomentWakesFirst) {
  TFrameSchedule schedule({Min(2), Min(10), 0}, Min(15));
  schedule.Begin(T(12, 5, 0));
  // The lead is passed on each call, not kept in the rule: 12:10:00 less 300 ms.
  EXPECT_EQ(schedule.WakeAt(300), T(12, 9, 59, 700));
  EXPECT_EQ(schedule.Due(T(12, 9, 59, 699), 300).Action, TAction::Wait);
  const auto step = schedule.Due(T(12, 9, 59, 700), 300);
  EXPECT_EQ(step.Action, TAction::Start);
  // Negative because the start is handed out before its planned moment.
  EXPECT_EQ(step.LateMs, -300);
  // Takes the 12:20 start and leaves 12:30 as the next. The stop moment is 12:10 plus 15 min, with
  // no lead taken off.
  schedule.Due(T(12, 19, 59, 700), 300);
  EXPECT_EQ(schedule.WakeAt(300), T(12, 25, 0));  // the stop comes before 12:30 less the lead
}

TEST(FrameSchedule, TimeOfDayComesTodayUntilItHasCome) {
  // A time of day is milliseconds since midnight UTC: 14:00 is 50400000.
  const std::int64_t two = T(14, 0, 0) - Day;
  EXPECT_EQ(NextTimeOfDay(T(13, 59, 59, 999), two), T(14, 0, 0));
  // At the very moment it has already come, so the answer is a day later: the result lies strictly
  // after the time given.
  EXPECT_EQ(NextTimeOfDay(T(14, 0, 0), two), T(14, 0, 0, 0, 1));
  EXPECT_EQ(NextTimeOfDay(T(23, 0, 0), two), T(14, 0, 0, 0, 1));
  EXPECT_EQ(NextTimeOfDay(T(0, 0, 0), 0), T(0, 0, 0, 0, 1));  // midnight, as it strikes
}

TEST(FrameSchedule, RulesThatCannotRun) {
  // A problem comes back as text with the lengths in seconds; an empty result means the rule can
  // run.
  EXPECT_EQ(FrameRuleProblem({Min(10), Min(5), 0}),
            "the frame of 300 s is shorter than the cycle of 600 s: cycles would overlap");
  // An offset needs a frame to count from.
  EXPECT_TRUE(FrameRuleProblem({Min(10), 0, 30000}));
  // A cycle of no length is refused even with a valid frame.
  EXPECT_TRUE(FrameRuleProblem({0, Min(10), 0}));
  // A cycle as long as its frame is allowed: the cycles touch without overlapping.
  EXPECT_FALSE(FrameRuleProblem({Min(10), Min(10), 0}));
  EXPECT_FALSE(FrameRuleProblem({Min(10), Min(60), Min(90)}));  // an offset past the frame
}

}  // namespace
}  // namespace varnel
