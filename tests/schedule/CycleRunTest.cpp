// The run's logic that the window and the beacon share, as one table against a clock the test
// moves: what is due at each moment, and when the run next wants to look.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "schedule/CycleRun.h"

namespace varnel {
namespace {

using TAction = TCycleRun::TAction;
using TKind = TCycleRunRule::TKind;

constexpr TUtcMs Day = 1714521600000;  // 2024-05-01 00:00:00 UTC
// Gives a moment on Day in milliseconds; 60LL carries the sum in 64 bits. T(10, 1, 0, 700) is Day
// + 36060700.
constexpr TUtcMs T(int h, int m, int s, int ms = 0) {
  return Day + ((h * 60LL + m) * 60 + s) * 1000 + ms;
}

// One step of a row. At goes to Due or ClockSet and then to WakeAt; CycleBegan and SoundEnded take
// no time, so for Began and Ended it serves just the wake check and the trace. The members after
// it have defaults, so a row can stop at the last value it needs.
struct TEvent {
  enum { Due, Began, Ended, Set } Kind;
  TUtcMs At;
  // With the default, a Due row that gives just a moment checks that nothing is due then.
  TAction Action = TAction::Wait;  // Due: the answer
  std::int64_t Cycle = 0;          // Due: the cycle started; Began: the one that sounds
  TUtcMs Planned = 0;              // Due (Start, Skip): the start that was due; Began: its start
  std::int64_t Ms = 0;             // Began: the sound's length; Set: the clock's step
  // Left empty, the wake is not checked after this event.
  std::optional<TUtcMs> Wake = std::nullopt;  // when the run next wants to look, afterwards
};

struct TCase {
  const char* Name;
  TCycleRunRule Rule;
  TUtcMs BeginAt;
  // Empty for a run that has no start time to wait for.
  std::optional<TUtcMs> NotBefore;
  std::vector<TEvent> Events;
};

TEST(CycleRun, BothRulesSayWhatIsDueAndWhenToLookAgain) {
  // A cycle of 60 s and no frame: the starts follow the moments at which Due is called, not the
  // minute.
  const TCycleRunRule ticks{TKind::Tick, {60000, 0, 0}, nullptr, std::nullopt, 0};
  // 180000 ms is the run's duration: after a first start at 10:00:00 the run ends at 10:03:00.
  const TCycleRunRule ticksFor3Min{TKind::Tick, {60000, 0, 0}, nullptr, 180000, 0};
  // The last value is how far ahead a start falls due: with 1000, the 10:01:00 start is due at
  // 10:00:59.
  const TCycleRunRule frames{TKind::UtcFrames, {60000, 60000, 0}, nullptr, std::nullopt, 1000};
  // The duration counts from the first planned start, not from the moment it fell due: 10:01:00
  // plus 3 min ends the run at 10:04:00.
  const TCycleRunRule framesFor3Min{TKind::UtcFrames, {60000, 60000, 0}, nullptr, 180000, 1000};
  // A keyed window run: the player's second and 5 s of keying lead.
  const TCycleRunRule keyedFrames{TKind::UtcFrames, {60000, 60000, 0}, nullptr, std::nullopt, 6000};
  // At 10:03:01.500 the 10:03:00 start is 1.5 s behind and is skipped; the run looks again at
  // 10:03:59. Setting the clock back 1800000 ms moves a sound's end from 10:01:45 to 9:31:45, so
  // the next start is 9:32:00. Before the first start, a clock set to 10:01:59.500 leaves 0.5 s to
  // 10:02:00, less than the 1 s lead, so 10:03:00 is planned. In the nudge row 10:01:00 is already
  // taken, so the wake stays at 10:01:59.
  const TCase cases[] = {
      {"ticks: the first cycle at once, each next a whole cycle after the tick that began the last",
       ticks,
       T(10, 0, 0),
       {},
       {{TEvent::Due, T(10, 0, 0), TAction::Start, 1, T(10, 0, 0), 0, T(10, 1, 0)},
        {TEvent::Due, T(10, 0, 59, 999)},
        {TEvent::Due, T(10, 1, 0, 700), TAction::Start, 2, T(10, 1, 0, 700), 0, T(10, 2, 0, 700)},
        {TEvent::Due, T(10, 2, 0, 699)},
        {TEvent::Due, T(10, 2, 0, 700), TAction::Start, 3, T(10, 2, 0, 700)}}},
      {"ticks: a start time waits for the first tick that reaches it",
       ticks,
       T(11, 59, 58),
       T(12, 0, 0),
       {{TEvent::Due, T(11, 59, 59, 999), TAction::Wait, 0, 0, 0, T(12, 0, 0)},
        {TEvent::Due, T(12, 0, 0, 400), TAction::Start, 1, T(12, 0, 0, 400)}}},
      {"ticks: the duration counts from the first cycle and wins over a restart due with it",
       ticksFor3Min,
       T(10, 0, 0),
       {},
       {{TEvent::Due, T(10, 0, 0), TAction::Start, 1, T(10, 0, 0)},
        {TEvent::Due, T(10, 1, 0), TAction::Start, 2, T(10, 1, 0)},
        {TEvent::Due, T(10, 2, 0), TAction::Start, 3, T(10, 2, 0), 0, T(10, 3, 0)},
        {TEvent::Due, T(10, 3, 0), TAction::End}}},
      {"ticks: a clock set back lengthens the cycle by the step; set on, it restarts at once",
       ticks,
       T(10, 0, 0),
       {},
       {{TEvent::Due, T(10, 0, 0), TAction::Start, 1, T(10, 0, 0)},
        {TEvent::Due, T(9, 0, 30)},
        {TEvent::Due, T(10, 0, 59)},
        {TEvent::Due, T(11, 0, 0), TAction::Start, 2, T(11, 0, 0)}}},
      {"frames: due the lead before each frame start, on the frame whatever the lateness",
       frames,
       T(10, 0, 7, 300),
       {},
       {{TEvent::Due, T(10, 0, 58, 999), TAction::Wait, 0, 0, 0, T(10, 0, 59)},
        {TEvent::Due, T(10, 0, 59), TAction::Start, 1, T(10, 1, 0), 0, T(10, 1, 59)},
        {TEvent::Due, T(10, 1, 59, 900), TAction::Start, 2, T(10, 2, 0)},
        {TEvent::Due, T(10, 3, 1, 500), TAction::Skip, 0, T(10, 3, 0), 0, T(10, 3, 59)}}},
      {"frames: a keying lead of 5 s makes every start due 6 s ahead",
       keyedFrames,
       T(10, 0, 7, 300),
       {},
       {{TEvent::Due, T(10, 0, 53, 999), TAction::Wait, 0, 0, 0, T(10, 0, 54)},
        {TEvent::Due, T(10, 0, 54), TAction::Start, 1, T(10, 1, 0), 0, T(10, 1, 54)}}},
      {"frames: the sound's end is waited for, and a start at the stop moment is never due",
       framesFor3Min,
       T(10, 0, 7, 300),
       {},
       {{TEvent::Due, T(10, 0, 59), TAction::Start, 1, T(10, 1, 0)},
        {TEvent::Began, T(10, 0, 59), TAction::Wait, 1, T(10, 1, 0), 45000, T(10, 1, 45)},
        {TEvent::Ended, T(10, 1, 45), TAction::Wait, 0, 0, 0, T(10, 1, 59)},
        {TEvent::Due, T(10, 1, 59), TAction::Start, 2, T(10, 2, 0)},
        {TEvent::Due, T(10, 2, 59), TAction::Start, 3, T(10, 3, 0), 0, T(10, 4, 0)},
        {TEvent::Due, T(10, 3, 59, 500), TAction::Wait, 0, 0, 0, T(10, 4, 0)},
        {TEvent::Due, T(10, 4, 0), TAction::End}}},
      {"frames: a clock set back leaves the sounding cycle whole by the new clock",
       frames,
       T(10, 0, 7, 300),
       {},
       {{TEvent::Due, T(10, 0, 59), TAction::Start, 1, T(10, 1, 0)},
        {TEvent::Began, T(10, 0, 59), TAction::Wait, 1, T(10, 1, 0), 45000},
        {TEvent::Set, T(9, 31, 10), TAction::Wait, 0, 0, -1800000, T(9, 31, 45)},
        {TEvent::Due, T(9, 31, 59), TAction::Start, 2, T(9, 32, 0)}}},
      {"frames: a nudge of milliseconds in a start's lead neither moves nor repeats it",
       frames,
       T(10, 0, 30),
       {},
       {{TEvent::Due, T(10, 0, 59), TAction::Start, 1, T(10, 1, 0), 0, T(10, 1, 59)},
        {TEvent::Set, T(10, 0, 59, 500), TAction::Wait, 0, 0, 1, T(10, 1, 59)},
        {TEvent::Set, T(10, 0, 59, 450), TAction::Wait, 0, 0, -51, T(10, 1, 59)},
        {TEvent::Due, T(10, 1, 59), TAction::Start, 2, T(10, 2, 0)}}},
      {"frames: a clock set before the first start leaves the run its lead",
       frames,
       T(10, 0, 30),
       {},
       {{TEvent::Set, T(10, 1, 59, 500), TAction::Wait, 0, 0, 89500, T(10, 2, 59)},
        {TEvent::Set, T(10, 0, 10), TAction::Wait, 0, 0, -109500, T(10, 0, 59)},
        {TEvent::Due, T(10, 0, 59), TAction::Start, 1, T(10, 1, 0)}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each row gets its own run; within a row an event builds on the state the earlier ones left,
    // so their order matters.
    TCycleRun run(c.Rule);
    run.Begin(c.BeginAt, c.NotBefore);
    for (const TEvent& e : c.Events) {
      // Shown on a failure as milliseconds into the day: 36060000 is 10:01:00.
      SCOPED_TRACE(e.At - Day);
      switch (e.Kind) {
        case TEvent::Due: {
          // A Start or Skip answer moves the run on to a later start, so Due is called once per
          // event and its answer kept.
          const TCycleRun::TStep step = run.Due(e.At);
          EXPECT_EQ(step.Action, e.Action);
          if (e.Action == TAction::Start) {
            EXPECT_EQ(step.Cycle, e.Cycle);
          }
          if (e.Action == TAction::Start || e.Action == TAction::Skip) {
            EXPECT_EQ(step.Planned, e.Planned);
          }
          break;
        }
        case TEvent::Began:
          run.CycleBegan(e.Cycle, e.Planned, e.Ms);
          break;
        case TEvent::Ended:
          run.SoundEnded();
          break;
        case TEvent::Set:
          // Passes the new time and the signed step from the old one, negative when the clock went
          // back.
          run.ClockSet(e.At, e.Ms);
          break;
      }
      // Asked after the event and at the same moment, so it sees the state the event left.
      if (e.Wake) {
        EXPECT_EQ(run.WakeAt(e.At), *e.Wake);
      }
    }
  }
}

TEST(CycleRun, OnlyANextStartBeyondAFrameAndTheLeadMeansTheClockWentBack) {
  TCycleRun run({TKind::UtcFrames, {60000, 60000, 0}, nullptr, std::nullopt, 1000});
  run.Begin(T(10, 0, 30));
  EXPECT_FALSE(run.ClockWentBack(T(9, 0, 0))) << "no start made yet: nothing to tell by";
  // Takes the 10:01:00 start, which makes 10:02:00 the next one.
  run.Due(T(10, 0, 59));
  EXPECT_FALSE(run.ClockWentBack(T(10, 0, 59)));  // 61 s to the next start: frame and lead
  // One millisecond more than the 61 s that frame and lead allow, which only a clock set back
  // explains.
  EXPECT_TRUE(run.ClockWentBack(T(10, 0, 58, 999)));
  // Given without a step. The new time is itself a frame start, and it is planned although no lead
  // is left before it.
  run.ClockSet(T(9, 59, 0), std::nullopt);
  EXPECT_EQ(run.NextStart(), T(9, 59, 0)) << "the frame start now by the new clock";
}

TEST(CycleRun, ASoundingCycleIsFollowedUntilItEndsAndWatchedMeanwhile) {
  TCycleRun run({TKind::UtcFrames, {60000, 60000, 0}, nullptr, std::nullopt, 0});
  run.Begin(T(10, 0, 0));
  run.Due(T(10, 0, 0));
  run.CycleBegan(1, T(10, 0, 0), 30000);
  // The second argument caps the wait while a cycle sounds: 250 ms after 10:00:10, well before the
  // sound's end.
  EXPECT_EQ(run.WakeAt(T(10, 0, 10), 250), T(10, 0, 10, 250));
  EXPECT_EQ(run.WakeAt(T(10, 0, 10)), T(10, 0, 30));
  // Stops the test if no cycle sounds, since the next line dereferences the result.
  ASSERT_TRUE(run.Sounding());
  EXPECT_EQ(run.Sounding()->Cycle, 1);
  run.SoundEnded();
  EXPECT_FALSE(run.Sounding());
  // With the sound over, the wake is the next start, as the lead is zero.
  EXPECT_EQ(run.WakeAt(T(10, 0, 30)), T(10, 1, 0));
}

}  // namespace
}  // namespace varnel
