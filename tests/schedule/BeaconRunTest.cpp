#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "schedule/BeaconRun.h"

namespace varnel {
namespace {

constexpr TUtcMs Day = 1714521600000;  // 2024-05-01 00:00:00 UTC
constexpr TUtcMs T(int h, int m, int s, int ms = 0) {
  return Day + ((h * 60LL + m) * 60 + s) * 1000 + ms;
}
std::string Hms(TUtcMs t) {
  std::string text = UtcTimeText(t);
  if (t % 1000) text += "." + std::to_string(t % 1000);
  return text;
}

// Time moves only when the run waits. Events come at moments of the system clock as it runs
// undisturbed: the clock set by a step, the process stalled (both clocks move on without the
// wait noticing), a stop request, a pause or a resume asked from another thread.
struct TFakeRunClock : IRunClock {
  struct TEvent {
    TUtcMs At;
    enum { Set, Stall, Stop, Pause, Resume } Kind;
    std::int64_t Ms = 0;
  };
  TPauseRequest* Pause = nullptr;
  TUtcMs Utc = T(12, 0, 7, 300);
  std::int64_t Steady = 1000;
  std::vector<TEvent> Events;  // in time order
  std::size_t Done = 0;
  int Waits = 0;

  TUtcMs UtcMs() const override { return Utc; }
  std::int64_t SteadyMs() override { return Steady; }
  void Advance(std::int64_t ms) {
    Utc += ms;
    Steady += ms;
  }
  TWake WaitUntil(TUtcMs until) override {
    if (++Waits > 1000) {
      ADD_FAILURE() << "the run does not end";
      return TWake::Stop;
    }
    if (Done < Events.size() && Events[Done].At <= std::max(until, Utc)) {
      const TEvent e = Events[Done++];
      Advance(std::max<std::int64_t>(0, e.At - Utc));
      if (e.Kind == TEvent::Stop) return TWake::Stop;
      if (e.Kind == TEvent::Pause || e.Kind == TEvent::Resume) {
        Pause->Set(e.Kind == TEvent::Pause);
        return TWake::Woken;
      }
      if (e.Kind == TEvent::Set) {
        Utc += e.Ms;
        return TWake::ClockSet;
      }
      Advance(e.Ms);
      return TWake::Time;
    }
    Advance(std::max<std::int64_t>(0, until - Utc));
    return TWake::Time;
  }
};

struct TFakeSync : IClockSync {
  TUtcMs SyncedFrom = 0;   // synchronised from this moment on...
  TUtcMs SyncedUntil = 0;  // ...until this one (0: for good)
  const TFakeRunClock* Clock = nullptr;
  TClockState Read() override {
    const TUtcMs now = Clock->Utc;
    return {now >= SyncedFrom && (SyncedUntil == 0 || now < SyncedUntil), 1500};
  }
};

// Everything the run does to the world, in one log with the clock's reading.
struct TWorld : ICycleOutput, ISpeakerLine, IRunReport, IRunHooks {
  TFakeRunClock* Clock = nullptr;
  std::vector<std::string> Log;
  std::vector<std::string> Warnings;
  std::vector<std::string> Infos;
  std::set<std::int64_t> FailingStarts;  // the n-th StartAt fails
  std::set<std::int64_t> PausedStarts;   // a pause comes while the n-th StartAt waits
  int Starts = 0;
  int TakeFailures = 0;
  int NotSent = 0;  // cycles reported as not sent

  void Say(const std::string& what) { Log.push_back(Hms(Clock->Utc) + " " + what); }

  std::int64_t LeadMs() const override { return 100; }
  bool StartAt(TUtcMs start, double& error, std::string& problem) override {
    error = static_cast<double>(Clock->Utc - (start - 100));
    ++Starts;
    if (PausedStarts.count(Starts)) {
      // The output gives the cycle up: nothing sounded.
      Clock->Pause->Set(true);
      problem = "paused";
      Say("start " + Hms(start) + " given up");
      return false;
    }
    if (FailingStarts.count(Starts)) {
      problem = "device gone";
      Say("start " + Hms(start) + " failed");
      return false;
    }
    Say("start " + Hms(start));
    return true;
  }
  void Stop() override { Say("sound stops"); }

  std::optional<std::string> Take() override {
    if (TakeFailures > 0) {
      --TakeFailures;
      Say("take fails");
      return "No soundcard found !";
    }
    Say("take");
    return std::nullopt;
  }
  void Refresh() override { Say("refresh"); }
  void GiveBack() override { Say("give back"); }

  void Cycle(const TCycleReport& r) override {
    if (r.Sent) Say("cycle " + std::to_string(r.Cycle) + " sent");
    NotSent += !r.Sent;
  }
  void Info(const std::string& line) override { Infos.push_back(line); }
  void Warning(const std::string& line) override { Warnings.push_back(line); }

  void RunBegins(TUtcMs first) override { Say("run begins, first " + Hms(first)); }
  void CycleBegins(std::int64_t cycle, TUtcMs start) override {
    Say("cycle " + std::to_string(cycle) + " begins at " + Hms(start));
  }
  void CycleEnds(std::int64_t cycle, TUtcMs end) override {
    Say("cycle " + std::to_string(cycle) + " ends at " + Hms(end));
  }
  void RunPauses() override { Say("run pauses"); }
  void RunEnds(TRunEnd why) override {
    Say(why == TRunEnd::Duration ? "run ends: duration" : "run ends: stopped");
  }
};

class BeaconRunTest : public ::testing::Test {
 protected:
  BeaconRunTest() {
    World.Clock = &Clock;
    Sync.Clock = &Clock;
    Options.Rule = {20000, 30000, 0};
    Options.SoundMs = 20000;
  }
  TRunEnd Run() {
    TBeaconRun run(Options, Clock, Sync, World, World, World, World);
    return run.Run();
  }
  bool Warned(const std::string& part) const {
    for (const std::string& w : World.Warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }

  TFakeRunClock Clock;
  TFakeSync Sync;
  TWorld World;
  TBeaconRunOptions Options;
};

using TLog = std::vector<std::string>;

TEST_F(BeaconRunTest, ADurationEndingMidCycleStopsTheSoundAtItsMoment) {
  Options.DurationMs = 45000;
  EXPECT_EQ(Run(), TRunEnd::Duration);
  EXPECT_EQ(World.Log, (TLog{"12:00:07.300 take", "12:00:07.300 run begins, first 12:00:30",
                             "12:00:29.900 refresh", "12:00:29.900 cycle 1 begins at 12:00:30",
                             "12:00:29.900 start 12:00:30", "12:00:29.900 cycle 1 sent",
                             "12:00:50 cycle 1 ends at 12:00:50", "12:00:59.900 refresh",
                             "12:00:59.900 cycle 2 begins at 12:01:00",
                             "12:00:59.900 start 12:01:00", "12:00:59.900 cycle 2 sent",
                             "12:01:15 sound stops", "12:01:15 cycle 2 ends at 12:01:15",
                             "12:01:15 run ends: duration", "12:01:15 give back"}));
}

TEST_F(BeaconRunTest, BackToBackCyclesHandOverAtTheNextStart) {
  Options.Rule = {20000, 20000, 0};
  Options.DurationMs = 40000;
  Run();
  EXPECT_EQ(World.Log,
            (TLog{"12:00:07.300 take", "12:00:07.300 run begins, first 12:00:20",
                  "12:00:19.900 refresh", "12:00:19.900 cycle 1 begins at 12:00:20",
                  "12:00:19.900 start 12:00:20", "12:00:19.900 cycle 1 sent",
                  "12:00:39.900 refresh", "12:00:39.900 cycle 1 ends at 12:00:40",
                  "12:00:39.900 cycle 2 begins at 12:00:40", "12:00:39.900 start 12:00:40",
                  "12:00:39.900 cycle 2 sent", "12:01:00 cycle 2 ends at 12:01:00",
                  "12:01:00 sound stops", "12:01:00 run ends: duration", "12:01:00 give back"}));
}

TEST_F(BeaconRunTest, AStopRequestMidCycleSilencesAndGivesTheLineBack) {
  Clock.Events = {{T(12, 0, 41), TFakeRunClock::TEvent::Stop}};
  EXPECT_EQ(Run(), TRunEnd::Stopped);
  const TLog tail(World.Log.end() - 4, World.Log.end());
  EXPECT_EQ(tail, (TLog{"12:00:41 sound stops", "12:00:41 cycle 1 ends at 12:00:41",
                        "12:00:41 run ends: stopped", "12:00:41 give back"}));
}

TEST_F(BeaconRunTest, ALostSoundDeviceIsTriedAgainAtTheNextCycleAndTheLineTakenBeforeEach) {
  World.TakeFailures = 1;
  World.FailingStarts = {2};
  Options.DurationMs = 80000;  // starts at :30, 01:00, 01:30
  Run();
  EXPECT_EQ(World.Log,
            (TLog{"12:00:07.300 take fails", "12:00:07.300 run begins, first 12:00:30",
                  "12:00:29.900 take", "12:00:29.900 cycle 1 begins at 12:00:30",
                  "12:00:29.900 start 12:00:30", "12:00:29.900 cycle 1 sent",
                  "12:00:50 cycle 1 ends at 12:00:50", "12:00:59.900 refresh",
                  "12:00:59.900 cycle 2 begins at 12:01:00", "12:00:59.900 start 12:01:00 failed",
                  "12:01:29.900 refresh", "12:01:29.900 cycle 3 begins at 12:01:30",
                  "12:01:29.900 start 12:01:30", "12:01:29.900 cycle 3 sent",
                  "12:01:50 cycle 3 ends at 12:01:50", "12:01:50 sound stops",
                  "12:01:50 run ends: duration", "12:01:50 give back"}));
  EXPECT_TRUE(Warned("No soundcard found !"));
}

TEST_F(BeaconRunTest, ClockChangesAndStallsMoveTheNextStartToTheFrame) {
  struct TCase {
    const char* Name;
    TFakeRunClock::TEvent Event;
    TLog Starts;  // the moments handed to the output
    const char* Warning;
  } cases[] = {
      {"set back 5 s mid-cycle: the cycle stays whole, the next frame start by the new clock",
       {T(12, 0, 40), TFakeRunClock::TEvent::Set, -5000},
       {"12:00:30", "12:01:00", "12:01:30"},
       "set back by 5.000 s"},
      {"set back a minute: the frames come again by the new clock",
       {T(12, 0, 55), TFakeRunClock::TEvent::Set, -60000},
       {"12:00:30", "12:00:00", "12:00:30", "12:01:00", "12:01:30"},
       "set back by 60.000 s"},
      {"set forward 30 s between cycles: the next frame start by the new clock",
       {T(12, 0, 55), TFakeRunClock::TEvent::Set, 30000},
       {"12:00:30", "12:01:30"},
       "set forward by 30.000 s"},
      {"stalled past a start: skipped, never sent late",
       {T(12, 0, 59, 900), TFakeRunClock::TEvent::Stall, 2000},
       {"12:00:30", "12:01:30"},
       "missed by 1.900 s"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeRunClock clock;
    clock.Events = {c.Event};
    TWorld world;
    world.Clock = &clock;
    Sync.Clock = &clock;
    Options.DurationMs = 90000;  // the stop: 12:02:00 by the clock
    TBeaconRun run(Options, clock, Sync, world, world, world, world);
    run.Run();
    TLog starts;
    for (const std::string& line : world.Log)
      if (const auto at = line.find(" start "); at != std::string::npos)
        starts.push_back(line.substr(at + 7));
    EXPECT_EQ(starts, c.Starts);
    bool warned = false;
    for (const std::string& w : world.Warnings) warned |= w.find(c.Warning) != std::string::npos;
    EXPECT_TRUE(warned) << c.Warning;
  }
}

TEST_F(BeaconRunTest, RequireSyncSendsNothingUntilTheClockIsSynchronised) {
  Options.RequireSync = true;
  Options.DurationMs = 90000;
  Sync.SyncedFrom = T(12, 0, 33);  // found at the check of 12:00:37.3
  Sync.SyncedUntil = T(12, 1, 30);
  Run();
  TLog starts;
  for (const std::string& line : World.Log)
    if (const auto at = line.find(" start "); at != std::string::npos)
      starts.push_back(line.substr(at + 7));
  // First start after the clock is found synchronised; the start of 12:02:00, unsynchronised
  // again, is held; the stop is 90 s after the first start.
  EXPECT_EQ(starts, (TLog{"12:01:00", "12:01:30"}));
  EXPECT_TRUE(Warned("sends nothing"));
  int unsyncedWarnings = 0;
  for (const std::string& w : World.Warnings)
    unsyncedWarnings += w.find("not synchronised (estimated") != std::string::npos;
  EXPECT_EQ(unsyncedWarnings, 2);  // at the start, and when it was lost again
}

// A clock that stays unsynchronised for 25 minutes: the wait is said at once, every 10 minutes
// with the kernel's estimated error, and when it ends; lifted, the same clock sends at once.
TEST_F(BeaconRunTest, AWaitForTheClockIsSaidEveryTenMinutesUnlessLifted) {
  Options.RequireSync = true;
  Options.DurationMs = 30000;
  Sync.SyncedFrom = T(12, 25, 0);
  Run();
  std::vector<std::string> waits;
  for (const std::string& w : World.Warnings)
    if (w.find("waiting") != std::string::npos) waits.push_back(w);
  EXPECT_EQ(waits,
            (std::vector<std::string>{
                "the system clock is not synchronised (estimated error 1.5 ms): waiting, sending "
                "nothing, until it is; a time daemon (systemd-timesyncd or chrony) keeps it so, "
                "timedatectl shows whether it is, and --no-require-sync sends on an "
                "unsynchronised clock",
                "still waiting for a synchronised clock after 10 min, sending nothing (estimated "
                "error 1.5 ms)",
                "still waiting for a synchronised clock after 20 min, sending nothing (estimated "
                "error 1.5 ms)"}));
  bool released = false;
  for (const std::string& line : World.Infos)
    released |= line ==
                "the system clock is synchronised after 24 min of waiting (estimated "
                "error 1.5 ms); cycles start";
  EXPECT_TRUE(released);
  EXPECT_EQ(World.Log[1], "12:25:02.300 run begins, first 12:25:30");

  TWorld lifted;
  lifted.Clock = &Clock;
  Clock.Utc = T(13, 0, 7, 300);
  Sync.SyncedFrom = T(14, 0, 0);
  Options.RequireSync = false;
  TBeaconRun run(Options, Clock, Sync, lifted, lifted, lifted, lifted);
  run.Run();
  EXPECT_EQ(lifted.Log[1], "13:00:07.300 run begins, first 13:00:30");
  for (const std::string& w : lifted.Warnings) EXPECT_EQ(w.find("waiting"), std::string::npos) << w;
}

// The run's log without the speaker line's refreshes, which pausing does not touch.
TLog Sound(const TLog& log) {
  TLog kept;
  for (const std::string& line : log)
    if (line.find(" refresh") == std::string::npos) kept.push_back(line);
  return kept;
}

// A pause silences the cycle sounding at once and holds the starts while it lasts, saying
// nothing of them; the resume sends from the next start. A pause kept from before holds from
// the first start, and one that comes while the output waits for a start gives that cycle up.
TEST_F(BeaconRunTest, APauseSilencesAtOnceAndTheResumeSendsFromTheNextStart) {
  TPauseRequest pause(Clock, false);
  Clock.Pause = &pause;
  Options.Pause = &pause;
  Options.DurationMs = 110000;  // starts at :30, 01:00, 01:30, 02:00; the stop at 02:20
  Clock.Events = {{T(12, 0, 35), TFakeRunClock::TEvent::Pause},
                  {T(12, 1, 40), TFakeRunClock::TEvent::Resume}};
  Run();
  EXPECT_EQ(Sound(World.Log),
            (TLog{"12:00:07.300 take", "12:00:07.300 run begins, first 12:00:30",
                  "12:00:29.900 cycle 1 begins at 12:00:30", "12:00:29.900 start 12:00:30",
                  "12:00:29.900 cycle 1 sent", "12:00:35 sound stops",
                  "12:00:35 cycle 1 ends at 12:00:35", "12:00:35 run pauses",
                  "12:01:59.900 cycle 2 begins at 12:02:00", "12:01:59.900 start 12:02:00",
                  "12:01:59.900 cycle 2 sent", "12:02:20 cycle 2 ends at 12:02:20",
                  "12:02:20 sound stops", "12:02:20 run ends: duration", "12:02:20 give back"}));
  EXPECT_EQ(World.Warnings, std::vector<std::string>{}) << "a held start says nothing";
  const std::vector<std::string> said(World.Infos.begin() + 1, World.Infos.end() - 1);
  EXPECT_EQ(said, (std::vector<std::string>{
                      "paused: nothing is sent until it is resumed",
                      "resumed: sending again from the start at 2024-05-01 12:02:00 UTC"}));

  TFakeRunClock clock;
  TPauseRequest kept(clock, true);
  clock.Pause = &kept;
  clock.Events = {{T(12, 0, 40), TFakeRunClock::TEvent::Resume}};
  TWorld world;
  world.Clock = &clock;
  world.PausedStarts = {1};  // the start of 12:01:00, paused again while the output waits
  Sync.Clock = &clock;
  Options.Pause = &kept;
  // As for a start held for the clock, the duration counts from the first start sent: none
  // was, so the stop is a minute after the start of 12:01:00, given up.
  Options.DurationMs = 60000;
  TBeaconRun run(Options, clock, Sync, world, world, world, world);
  run.Run();
  EXPECT_EQ(Sound(world.Log),
            (TLog{"12:00:07.300 take", "12:00:07.300 run begins, first 12:00:30",
                  "12:00:59.900 cycle 1 begins at 12:01:00", "12:00:59.900 start 12:01:00 given up",
                  "12:00:59.900 sound stops", "12:00:59.900 run pauses", "12:02:00 sound stops",
                  "12:02:00 run ends: duration", "12:02:00 give back"}));
  EXPECT_EQ(world.NotSent, 0) << "a cycle given up for a pause is no failure";
  EXPECT_NE(world.Infos[0].find("; paused: nothing is sent until it is resumed"), std::string::npos)
      << world.Infos[0];
}

}  // namespace
}  // namespace varnel
