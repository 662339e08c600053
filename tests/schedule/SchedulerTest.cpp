#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "clock/DateTime.h"
#include "schedule/Scheduler.h"
#include "support/FakeRigDial.h"

namespace varnel {
namespace {

constexpr std::int64_t Day = 45000;  // an ordinary day, 15 March 2023

// Milliseconds since day 0 of a time on `Day` (+ `days`).
std::int64_t At(int h, int m, int s, int ms = 0, int days = 0) {
  return ((Day + days) * 86400 + h * 3600 + m * 60 + s) * 1000LL + ms;
}

// As the start-time box stores it.
double TimeOfDay(int h, int m, int s) { return h / 24.0 + m / 1440.0 + s / 86400.0; }

// Local time is UTC here.
struct TFakeClock : IClock {
  std::int64_t Ms = At(10, 0, 0);
  double Now() const { return static_cast<double>(Ms) / MsPerDay; }
  std::int64_t UtcMs() const override { return Ms - 25569 * MsPerDay; }
};

struct TRecordingPlayer : IMediaPlayer {
  std::vector<std::string> Log;
  bool Opened = true;
  bool PlayWorks = true;
  void SetFileName(const std::string&) override {}
  void SetDevice(const std::string&) override {}
  bool Open(std::string&) override { return Opened = true; }
  void Close() override { Opened = false; }
  bool Play() override {
    Log.push_back("play");
    return Opened && PlayWorks;
  }
  bool Stop() override {
    Log.push_back("stop");
    return Opened;
  }
  bool Rewind() override {
    Log.push_back("rewind");
    return Opened;
  }
  bool PlayAt(TWallClock::time_point firstSample) override {
    Log.push_back("play at");
    Moments.push_back(firstSample);
    if (WhenPlayed) WhenPlayed();
    return Opened && PlayWorks;
  }
  bool PlayHeldAt(TWallClock::time_point firstSample) override {
    Log.push_back("play held at");
    Moments.push_back(firstSample);
    return Opened && PlayWorks;
  }
  void Release(TWallClock::time_point) override { Log.push_back("release"); }
  void Withdraw() override { Log.push_back("withdraw"); }
  bool IsOpen() const override { return Opened; }
  bool IsPlaying() const override { return false; }
  std::optional<TWallClock::time_point> SoundEnd() const override { return End; }
  std::optional<TWallClock::time_point> End;
  std::function<void()> WhenPlayed;
  std::string LastError() const override { return Error; }
  std::string Error;
  std::vector<TWallClock::time_point> Moments;  // what PlayAt was given
};

struct TFakeView : ISchedulerView {
  std::string Caption = "Start";
  bool CreateEnabled = true;
  bool SettingsEnabled = true;
  std::string Info = "before";
  bool TimerOn = false;
  std::string Duration;
  std::deque<bool> Answers;
  std::vector<std::string> Questions;
  std::vector<std::string> Errors;

  void SetStartCaption(const std::string& caption) override { Caption = caption; }
  void SetCreateEnabled(bool enabled) override { CreateEnabled = enabled; }
  void EnableSettings(bool enabled) override { SettingsEnabled = enabled; }
  void SetInfoText(const std::string& text) override { Info = text; }
  void SetTimerActive(bool active) override { TimerOn = active; }
  std::string DurationText() override { return Duration; }
  bool AskYesNo(const std::string& text) override {
    Questions.push_back(text);
    if (Answers.empty()) ADD_FAILURE() << "unexpected question";
    const bool answer = !Answers.empty() && Answers.front();
    if (!Answers.empty()) Answers.pop_front();
    return answer;
  }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  void ReportPlayFailure(const std::string& reason) override { Failures.push_back(reason); }
  std::vector<std::string> Failures;
};

using TLog = std::vector<std::string>;

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() { SetDefaults(State); }

  void TickAt(std::int64_t ms) {
    Clock.Ms = ms;
    Scheduler.TimerTimer();
  }
  void ExpectIdle() {
    EXPECT_FALSE(State.Playing);
    EXPECT_FALSE(View.TimerOn);
    EXPECT_EQ(View.Caption, "Start");
    EXPECT_TRUE(View.CreateEnabled);
    EXPECT_TRUE(View.SettingsEnabled);
  }
  void ExpectActive() {
    EXPECT_TRUE(State.Playing);
    EXPECT_TRUE(View.TimerOn);
    EXPECT_EQ(View.Caption, "Stop");
    EXPECT_FALSE(View.CreateEnabled);
    EXPECT_FALSE(View.SettingsEnabled);
  }

  TBeaconState State;
  TFakeClock Clock;
  TRecordingPlayer Player;
  TFakeView View;
  TScheduler Scheduler{State, Clock, Player, View};
};

TEST_F(SchedulerTest, StartWithoutStartTimePlaysAtOnce) {
  Scheduler.StartButtonClick();
  ExpectActive();
  EXPECT_FALSE(State.Waiting);
  EXPECT_EQ(Player.Log, TLog{"play"});
  EXPECT_EQ(State.CycleCount, 1);
  EXPECT_EQ(DateTimeMs(State.RunStart), At(10, 0, 0));
  EXPECT_EQ(State.StopMoment, -1);
  EXPECT_EQ(View.Info, "started at 10:00:00 (cycle 1)\n(10:00:00)");
}

TEST_F(SchedulerTest, StartTimeWaitsUntilItsNextOccurrence) {
  struct TCase {
    const char* Name;
    std::int64_t Now;
    double StartTime;
    int Days;  // after today
  } cases[] = {
      {"a millisecond before", At(11, 59, 59, 999), TimeOfDay(12, 0, 0), 0},
      {"exactly at the time", At(12, 0, 0), TimeOfDay(12, 0, 0), 1},
      {"later in the day", At(15, 0, 0), TimeOfDay(12, 0, 0), 1},
      {"odd seconds, exactly", At(10, 17, 43), TimeOfDay(10, 17, 43), 1},
      {"midnight, pressed at midnight", At(0, 0, 0), 0, 1},
      {"just before midnight", At(0, 0, 0), TimeOfDay(23, 59, 59), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBeaconState state;
    TRecordingPlayer player;
    TFakeView view;
    TScheduler scheduler(state, Clock, player, view);
    Clock.Ms = c.Now;
    state.StartTime = c.StartTime;
    scheduler.StartButtonClick();
    EXPECT_TRUE(state.Playing);
    EXPECT_TRUE(state.Waiting);
    EXPECT_TRUE(view.TimerOn);
    EXPECT_TRUE(player.Log.empty());
    EXPECT_EQ(DateTimeMs(state.StartMoment), DateTimeMs(Day + c.Days + c.StartTime));
    EXPECT_EQ(view.Info,
              "start at " + TimeOfDayText(c.StartTime) + "\n(" + TimeOfDayText(Clock.Now()) + ")");
  }
}

TEST_F(SchedulerTest, WaitEndsOnFirstTickAtStartMomentAndDurationCountsFromThere) {
  Clock.Ms = At(11, 59, 58);
  State.StartTime = TimeOfDay(12, 0, 0);
  View.Duration = "2";
  Scheduler.StartButtonClick();

  TickAt(At(11, 59, 59, 999));
  EXPECT_TRUE(State.Waiting);
  EXPECT_TRUE(Player.Log.empty());
  EXPECT_EQ(View.Info, "start at 12:00:00\n(11:59:59)");

  TickAt(At(12, 0, 0, 400));
  EXPECT_FALSE(State.Waiting);
  EXPECT_EQ(Player.Log, TLog{"play"});
  EXPECT_EQ(DateTimeMs(State.RunStart), At(12, 0, 0, 400));
  EXPECT_EQ(DateTimeMs(State.StopMoment), At(12, 2, 0, 400));
  EXPECT_EQ(View.Info, "started at 12:00:00 (cycle 1)\nwill stop at 12:02:00 (12:00:00)");

  TickAt(At(12, 2, 0, 399));
  EXPECT_TRUE(State.Playing);
  TickAt(At(12, 2, 0, 400));
  ExpectIdle();
}

TEST_F(SchedulerTest, StopWhileWaitingReturnsToIdle) {
  State.StartTime = TimeOfDay(12, 0, 0);
  Scheduler.StartButtonClick();
  Scheduler.StartButtonClick();
  ExpectIdle();
  EXPECT_FALSE(State.Waiting);
  EXPECT_EQ(View.Info, "");
  EXPECT_EQ(Player.Log, (TLog{"stop", "rewind"}));
}

TEST_F(SchedulerTest, CycleRestartsWhenElapsedSecondsReachCycleLength) {
  State.CycleLength = 60;
  Scheduler.StartButtonClick();
  const std::int64_t start = Clock.Ms;
  struct TTick {
    std::int64_t Offset;  // ms after Start
    bool Restart;
  } ticks[] = {
      {59999, false},  {60000, true},   // equality counts
      {61000, false},  {120700, true},  // a late tick: this cycle lasted 60.7 s
      {180699, false}, {180700, true},  // and the next one counts from it
  };
  int cycle = 1;
  for (const TTick& t : ticks) {
    SCOPED_TRACE(t.Offset);
    Player.Log.clear();
    TickAt(start + t.Offset);
    if (t.Restart) ++cycle;
    EXPECT_EQ(Player.Log, t.Restart ? (TLog{"rewind", "play"}) : TLog{});
    EXPECT_EQ(State.CycleCount, cycle);
    EXPECT_EQ(View.Info.substr(0, View.Info.find('\n')),
              "started at 10:00:00 (cycle " + std::to_string(cycle) + ")");
  }
}

TEST_F(SchedulerTest, DurationEndsRunOnTheTickThatReachesItWithoutRestart) {
  State.CycleLength = 60;
  View.Duration = "3";
  Scheduler.StartButtonClick();
  const std::int64_t start = Clock.Ms;
  for (int s = 1; s < 180; ++s) TickAt(start + s * 1000);
  EXPECT_TRUE(State.Playing);
  EXPECT_EQ(State.CycleCount, 3);
  Player.Log.clear();
  TickAt(start + 180000);  // both the end and a cycle restart are due
  ExpectIdle();
  EXPECT_EQ(Player.Log, (TLog{"stop", "rewind"}));
  EXPECT_EQ(View.Info, "");
  EXPECT_EQ(State.CycleCount, 3);
}

TEST_F(SchedulerTest, ClockSetBackDelaysRestartAndSetForwardBringsItAtOnce) {
  struct TCase {
    const char* Name;
    std::int64_t JumpMs;
    int TicksToRestart;  // one-second ticks after the jump
  } cases[] = {
      {"back an hour", -3600000, 3630},  // elapsed fell by 3600 s
      {"forward an hour", 3600000, 1},
      {"back a day", -86400000, 86430},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBeaconState state;
    state.CycleLength = 60;
    TRecordingPlayer player;
    TFakeView view;
    TScheduler scheduler(state, Clock, player, view);
    Clock.Ms = At(10, 0, 0);
    scheduler.StartButtonClick();
    Clock.Ms += 30000 + c.JumpMs;
    int ticks = 0;
    while (state.CycleCount == 1 && ticks < 100000) {
      Clock.Ms += 1000;
      scheduler.TimerTimer();
      ++ticks;
    }
    EXPECT_EQ(ticks, c.TicksToRestart);
  }
}

TEST_F(SchedulerTest, CycleNumberWrapsToZeroAfter65535) {
  State.CycleLength = 60;
  Scheduler.StartButtonClick();
  State.CycleCount = 65535;
  TickAt(Clock.Ms + 60000);
  EXPECT_EQ(State.CycleCount, 0);
  EXPECT_EQ(View.Info, "started at 10:00:00 (cycle 0)\n(10:01:00)");
}

TEST_F(SchedulerTest, SettingsChangedQuestionComesAtEveryStartAndNoChangesNothing) {
  const std::string question =
      "Varnel v1.00\n\nSETTINGS CHANGED !\nDo you want to start without creating a new file ?";
  State.SettingsChanged = true;
  View.Answers = {false, false, true};
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    Scheduler.StartButtonClick();
    EXPECT_EQ(View.Questions.size(), static_cast<std::size_t>(click));
    ExpectIdle();
    EXPECT_TRUE(Player.Log.empty());
    EXPECT_EQ(View.Info, "before");
    EXPECT_TRUE(State.SettingsChanged);
  }
  Scheduler.StartButtonClick();
  EXPECT_EQ(View.Questions, std::vector<std::string>(3, question));
  ExpectActive();
  EXPECT_EQ(Player.Log, TLog{"play"});
  EXPECT_TRUE(State.SettingsChanged);
}

TEST_F(SchedulerTest, ClosedPlayerRefusesStartAndEndsAWait) {
  const std::string error = "Varnel v1.00\n\nNo wave file ! Press Create first.";

  State.SettingsChanged = true;  // the question would be pointless: no file to start with
  Player.Opened = false;
  Scheduler.StartButtonClick();
  EXPECT_EQ(View.Errors, std::vector<std::string>{error});
  EXPECT_TRUE(View.Questions.empty());
  ExpectIdle();
  EXPECT_TRUE(Player.Log.empty());

  // A Create that failed while the run waited closed the player.
  State.SettingsChanged = false;
  Player.Opened = true;
  State.StartTime = TimeOfDay(10, 0, 5);
  Scheduler.StartButtonClick();
  Player.Opened = false;
  TickAt(At(10, 0, 5));
  ExpectIdle();
  EXPECT_EQ(View.Errors, std::vector<std::string>(2, error));
  EXPECT_EQ(View.Info, "");
  EXPECT_EQ(Player.Log, (TLog{"stop", "rewind"}));
}

TEST_F(SchedulerTest, DurationBoxTextDecidesStopMomentAndStatusForm) {
  struct TCase {
    const char* Text;
    double Duration;
    const char* SecondLine;
  } cases[] = {
      {"", -1, "(10:00:00)"},
      {"abc", -1, "(10:00:00)"},
      {"5 ", -1, "(10:00:00)"},  // a trailing blank is not a number
      {"0", 0, "(10:00:00)"},    // zero minutes: no duration
      {"000", 0, "(10:00:00)"},
      {"5", 5 / 1440.0, "will stop at 10:05:00 (10:00:00)"},
      {"0090", 90 / 1440.0, "will stop at 11:30:00 (10:00:00)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TBeaconState state;
    TRecordingPlayer player;
    TFakeView view;
    TScheduler scheduler(state, Clock, player, view);
    view.Duration = c.Text;
    scheduler.StartButtonClick();
    EXPECT_EQ(state.Duration, c.Duration);
    if (c.Duration > 0)
      EXPECT_EQ(DateTimeMs(state.StopMoment), DateTimeMs(state.RunStart + c.Duration));
    else
      EXPECT_EQ(state.StopMoment, -1);
    EXPECT_EQ(view.Info, "started at 10:00:00 (cycle 1)\n" + std::string(c.SecondLine));
  }
}

TEST_F(SchedulerTest, FailedPlayKeepsTheRunGoing) {
  State.CycleLength = 60;
  Player.PlayWorks = false;
  Scheduler.StartButtonClick();
  ExpectActive();
  TickAt(Clock.Ms + 60000);
  TickAt(Clock.Ms + 60000);
  EXPECT_TRUE(State.Playing);
  EXPECT_EQ(State.CycleCount, 3);
  EXPECT_EQ(Player.Log, (TLog{"play", "rewind", "play", "rewind", "play"}));
  EXPECT_TRUE(View.Errors.empty());
}

// Runs locked to UTC frames: the view's precise timer, as the fake records it.
struct TFrameView : TFakeView {
  std::vector<std::int64_t> FrameTimers;  // ms asked for, in order
  void StartFrameTimer(std::int64_t ms) override { FrameTimers.push_back(ms); }
};

class LockedSchedulerTest : public ::testing::Test {
 protected:
  LockedSchedulerTest() {
    SetDefaults(State);
    State.LockToUtcFrames = true;
    State.CycleLength = 60;
  }
  void TickAt(std::int64_t ms) {
    Clock.Ms = ms;
    Scheduler.TimerTimer();
  }
  void FrameTimerAt(std::int64_t ms) {
    Clock.Ms = ms;
    Scheduler.FrameTimer();
  }

  TBeaconState State;
  TFakeClock Clock;
  TRecordingPlayer Player;
  TFrameView View;
  TScheduler Scheduler{State, Clock, Player, View};
};

// A frame start as the player's wall clock reads it.
IMediaPlayer::TWallClock::time_point Wall(std::int64_t ms) {
  return IMediaPlayer::TWallClock::time_point(std::chrono::milliseconds(ms - 25569 * MsPerDay));
}

TEST_F(LockedSchedulerTest, CyclesStartOnFrameStartsWhateverTheTicks) {
  View.Duration = "3";
  Clock.Ms = At(10, 0, 7, 300);
  Scheduler.StartButtonClick();
  EXPECT_TRUE(State.Waiting);
  EXPECT_EQ(View.Info, "start at 10:01:00\n(10:00:07)");
  EXPECT_TRUE(Player.Log.empty());
  TickAt(At(10, 0, 56, 310));  // far from the start: nothing armed yet
  EXPECT_TRUE(View.FrameTimers.empty());
  // The timer fires a second before the frame start, when the player gets it.
  TickAt(At(10, 0, 57, 310));
  EXPECT_EQ(View.FrameTimers, std::vector<std::int64_t>{1690});
  TickAt(At(10, 0, 58, 310));  // armed once
  EXPECT_EQ(View.FrameTimers.size(), 1u);

  FrameTimerAt(At(10, 0, 59, 1));
  EXPECT_FALSE(State.Waiting);
  EXPECT_EQ(State.CycleCount, 1);
  EXPECT_EQ(Player.Log, (TLog{"play at"}));
  EXPECT_EQ(Player.Moments, std::vector{Wall(At(10, 1, 0))}) << "the frame start itself";
  EXPECT_EQ(View.Info, "started at 10:01:00 (cycle 1)\nwill stop at 10:04:00 (10:00:59)");
  TickAt(At(10, 0, 59, 310));  // the next start is more than a frame away: not a clock change
  EXPECT_EQ(State.CycleCount, 1);

  // The ticks' phase does not move the next start: it is the next frame start.
  TickAt(At(10, 1, 56, 900));
  TickAt(At(10, 1, 57, 900));
  EXPECT_EQ(View.FrameTimers, (std::vector<std::int64_t>{1690, 2100}));
  FrameTimerAt(At(10, 1, 59, 2));
  EXPECT_EQ(State.CycleCount, 2);
  EXPECT_EQ(Player.Moments.back(), Wall(At(10, 2, 0)));

  // Missed by more than a second (the event loop was held up): skipped, never sent late.
  TickAt(At(10, 2, 58, 0));
  FrameTimerAt(At(10, 3, 1, 500));
  EXPECT_EQ(State.CycleCount, 2);
  EXPECT_EQ(Player.Log.size(), 2u);

  FrameTimerAt(At(10, 3, 59, 0));  // the frame start of the run's end sends nothing
  EXPECT_EQ(Player.Log.size(), 2u);
  TickAt(At(10, 4, 0, 0));  // the duration counts from the first start
  EXPECT_FALSE(State.Playing);
  FrameTimerAt(At(10, 4, 0, 1));  // a timer still pending finds no run
  EXPECT_EQ(State.CycleCount, 2);
}

TEST_F(LockedSchedulerTest, AStartTimeWaitsThenTheFirstFrameStartAfterIt) {
  State.StartTime = TimeOfDay(10, 30, 20);
  Clock.Ms = At(11, 0, 0);  // passed today: tomorrow
  Scheduler.StartButtonClick();
  EXPECT_EQ(DateTimeMs(State.StartMoment), At(10, 31, 0, 0, 1));
  EXPECT_EQ(View.Info, "start at 10:31:00\n(11:00:00)");
}

TEST_F(LockedSchedulerTest, ClockSetBackTakesTheNextFrameStartByTheNewClock) {
  Clock.Ms = At(10, 0, 30);
  Scheduler.StartButtonClick();
  TickAt(At(10, 0, 59));
  FrameTimerAt(At(10, 1, 0));
  TickAt(At(9, 30, 10));  // set back half an hour
  TickAt(At(9, 30, 58, 500));
  EXPECT_EQ(View.FrameTimers.back(), 500);
  FrameTimerAt(At(9, 30, 59, 500));
  EXPECT_EQ(State.CycleCount, 2);
  EXPECT_EQ(Player.Moments.back(), Wall(At(9, 31, 0)));
}

// With the transmitter keyed, each start is handed over its keying lead (here 5 s and the rig's
// answer) before the player's own second, so the keying never cuts the cycle's start.
TEST(LockedKeyedScheduler, EachStartIsHandedOverTheKeyingLeadEarlier) {
  struct TKeyedView : TFrameView {
    std::int64_t KeyingLeadMs() override { return 5300; }
  };
  struct TCase {
    const char* Name;
    std::int64_t StartAt;
    std::int64_t FirstStart;
  } cases[] = {
      {"time enough for the keying", At(10, 0, 7, 300), At(10, 1, 0)},
      {"the next frame start too close to key for", At(10, 0, 56), At(10, 2, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBeaconState state;
    SetDefaults(state);
    state.LockToUtcFrames = true;
    state.CycleLength = 60;
    TFakeClock clock;
    TRecordingPlayer player;
    TKeyedView view;
    TScheduler scheduler(state, clock, player, view);
    clock.Ms = c.StartAt;
    scheduler.StartButtonClick();
    EXPECT_EQ(DateTimeMs(state.StartMoment), c.FirstStart);
    clock.Ms = c.FirstStart - 9000;
    scheduler.TimerTimer();
    EXPECT_TRUE(view.FrameTimers.empty());
    clock.Ms = c.FirstStart - 8000;
    scheduler.TimerTimer();
    EXPECT_EQ(view.FrameTimers, std::vector<std::int64_t>{1700});
    clock.Ms = c.FirstStart - 6300;
    scheduler.FrameTimer();
    EXPECT_EQ(state.CycleCount, 1);
    EXPECT_EQ(player.Moments, std::vector{Wall(c.FirstStart)});
  }
}

// With a timetable, Start locks the run to UTC whatever the menu says, each transmission plays
// its own sound on its own moment, and the first line names what sends next.
TEST(TimetableScheduler, SendsOnlyTheEntriesAndNamesWhatSendsNext) {
  struct TSounds : ITransmissionSound {
    TLog Chosen;
    bool Choose(const TTimetableStart& start, std::string&) override {
      Chosen.emplace_back(TransmissionKindName(start.Kind));
      return true;
    }
  } sounds;
  TBeaconState state;
  SetDefaults(state);
  state.CycleLength = 60;
  state.Timetable[1] = TTimetableEntry{TTransmissionKind::Qrss, 10, 0, std::nullopt};
  state.Timetable[2] = TTimetableEntry{TTransmissionKind::Wspr, 10, 8, std::nullopt};
  const TTimetableRule rule(state.Timetable, 60000, {"K1ABC FN42 37"});
  TFakeClock clock;
  TRecordingPlayer player;
  TFrameView view;
  TScheduler scheduler(state, clock, player, view);
  scheduler.SetTimetable(&rule, &sounds);
  const auto tick = [&](std::int64_t ms) {
    clock.Ms = ms;
    scheduler.TimerTimer();
  };
  const auto frameTimer = [&](std::int64_t ms) {
    clock.Ms = ms;
    scheduler.FrameTimer();
  };

  clock.Ms = At(10, 0, 7, 300);
  scheduler.StartButtonClick();
  EXPECT_TRUE(state.Waiting);
  EXPECT_EQ(view.Info, "WSPR at 10:08:01\n(10:00:07)");
  tick(At(10, 7, 58, 500));
  EXPECT_EQ(view.FrameTimers, std::vector<std::int64_t>{1500});
  frameTimer(At(10, 8, 0, 1));
  EXPECT_EQ(sounds.Chosen, TLog{"WSPR"});
  EXPECT_EQ(player.Moments, std::vector{Wall(At(10, 8, 1))});
  EXPECT_EQ(view.Info, "QRSS at 10:10:00\n(10:08:00)");
  tick(At(10, 8, 0, 500));  // two minutes to the next start: not a clock set back
  tick(At(10, 9, 58));
  frameTimer(At(10, 9, 59));
  EXPECT_EQ(sounds.Chosen, (TLog{"WSPR", "QRSS"}));
  EXPECT_EQ(player.Moments.back(), Wall(At(10, 10, 0)));
  EXPECT_EQ(state.CycleCount, 2);

  scheduler.StartButtonClick();  // Stop: the window's own cycle is on the player again
  EXPECT_FALSE(state.Playing);
  EXPECT_EQ(sounds.Chosen, (TLog{"WSPR", "QRSS", "QRSS"}));
}

TEST_F(LockedSchedulerTest, UnlockedRunsKeepTheirOwnTiming) {
  State.LockToUtcFrames = false;
  Clock.Ms = At(10, 0, 7, 300);
  Scheduler.StartButtonClick();
  EXPECT_EQ(Player.Log, TLog{"play"});
  TickAt(At(10, 1, 8, 0));
  EXPECT_EQ(State.CycleCount, 2);
  EXPECT_TRUE(View.FrameTimers.empty());
}

// While the player fails, its reason takes the second line (with the time as ever) and is said
// once; when it plays again the stated forms come back.
TEST_F(SchedulerTest, APlayFailureShowsInTheStatusWhileItLasts) {
  State.CycleLength = 60;
  View.Duration = "10";
  Player.Error = "Sound device default: does not answer";
  Scheduler.StartButtonClick();
  EXPECT_EQ(View.Info,
            "started at 10:00:00 (cycle 1)\nSound device default: does not answer (10:00:00)");
  TickAt(At(10, 0, 1));
  EXPECT_EQ(View.Info,
            "started at 10:00:00 (cycle 1)\nSound device default: does not answer (10:00:01)");
  EXPECT_EQ(View.Failures, std::vector<std::string>{Player.Error});
  Player.Error = "Wave file Varnel.wav: cut short since it was opened";
  TickAt(At(10, 0, 2));
  EXPECT_EQ(View.Failures.size(), 2u);
  Player.Error.clear();
  TickAt(At(10, 0, 3));
  EXPECT_EQ(View.Info, "started at 10:00:00 (cycle 1)\nwill stop at 10:10:00 (10:00:03)");
  Player.Error = "Sound device default: does not answer";
  TickAt(At(10, 0, 4));
  EXPECT_EQ(View.Failures.size(), 3u);  // a failure that comes back is said again

  Scheduler.StartButtonClick();  // Stop
  State.StartTime = TimeOfDay(11, 0, 0);
  Scheduler.StartButtonClick();  // waits: nothing plays, nothing fails
  EXPECT_EQ(View.Info, "start at 11:00:00\n(10:00:04)");
  EXPECT_EQ(View.Failures.size(), 3u);
}

// A timetable entry with a dial: the dial is set and read back before the transmission is
// handed to the player, never while the sound before or its tail lasts; a dial the rig refuses
// skips the transmission, handed to nobody (so never keyed), and the next one tries again.
TEST(TimetableScheduler, EachDialIsSetAndReadBackBeforeTheHandOverAndARefusalSkipsUnkeyed) {
  struct TSounds : ITransmissionSound {
    bool Choose(const TTimetableStart&, std::string&) override { return true; }
  } sounds;
  struct TDialView : TFrameView {
    std::vector<std::int64_t> DialTimers;
    TLog NotSent;
    void StartDialTimer(std::int64_t ms) override { DialTimers.push_back(ms); }
    void ReportNotSent(const std::string& reason) override { NotSent.push_back(reason); }
  } view;
  TBeaconState state;
  SetDefaults(state);
  state.Timetable[1] = TTimetableEntry{TTransmissionKind::Qrss, 4, 0, std::nullopt};
  state.Timetable[2] = TTimetableEntry{TTransmissionKind::Wspr, 4, 2, 10'138'700};
  const TTimetableRule rule(state.Timetable, 90000, {"K1ABC FN42 37"});
  auto rig = std::make_shared<TFakeDialRig>();
  TFakeRigDialFactory dials(rig);
  TFakeClock clock;
  TRecordingPlayer player;
  std::vector<std::int64_t> dialWhenPlayed;
  player.WhenPlayed = [&] {
    std::lock_guard lock(rig->Mutex);
    dialWhenPlayed.push_back(rig->DialHz);
  };
  TScheduler scheduler(state, clock, player, view);
  scheduler.SetTimetable(
      &rule, &sounds,
      {&dials, *ParsePttMethod("rigctld:localhost"), std::chrono::milliseconds(200)});
  const auto tick = [&](std::int64_t ms) {
    clock.Ms = ms;
    scheduler.TimerTimer();
  };
  const auto frameTimer = [&](std::int64_t ms) {
    clock.Ms = ms;
    scheduler.FrameTimer();
  };
  // The dial timer at `ms` until the rig's thread has answered (in real time).
  const auto dialTimerUntilDone = [&](std::int64_t ms) {
    clock.Ms = ms;
    const std::size_t played = player.Log.size();
    const std::size_t skipped = view.NotSent.size();
    for (int i = 0; i < 2000 && player.Log.size() == played && view.NotSent.size() == skipped;
         ++i) {
      scheduler.DialTimer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };

  clock.Ms = At(10, 0, 7, 300);
  scheduler.StartButtonClick();
  // The rig's 5 s come on top of the player's second.
  tick(At(10, 1, 53));
  EXPECT_EQ(view.FrameTimers, std::vector<std::int64_t>{2000});
  frameTimer(At(10, 1, 55));
  EXPECT_TRUE(player.Log.empty()) << "not before the rig has answered";
  EXPECT_EQ(view.DialTimers.back(), 10);
  dialTimerUntilDone(At(10, 1, 55, 20));
  EXPECT_EQ(rig->Calls(), (TLog{"open", "set 10138700", "get", "close"}));
  EXPECT_EQ(dialWhenPlayed, std::vector<std::int64_t>{10'138'700});
  EXPECT_EQ(player.Moments, std::vector{Wall(At(10, 2, 1))});

  // The QRSS entry keeps the rig where it is, and goes at once.
  player.End = Wall(At(10, 3, 51, 592));
  tick(At(10, 3, 52));
  frameTimer(At(10, 3, 54));
  EXPECT_EQ(player.Moments.back(), Wall(At(10, 4, 0)));
  EXPECT_EQ(rig->Calls().size(), 4u);

  // A sound that ends late: the dial waits for it and its tail.
  rig->RefuseSets = 1;
  player.End = Wall(At(10, 5, 55, 500));
  tick(At(10, 5, 53));
  frameTimer(At(10, 5, 55));
  clock.Ms = At(10, 5, 55, 690);
  scheduler.DialTimer();
  EXPECT_EQ(rig->Calls().size(), 4u) << "tuned while the transmitter may still be keyed";
  dialTimerUntilDone(At(10, 5, 55, 700));
  EXPECT_EQ(rig->Calls().size(), 7u);
  const std::string why = "the dial was not set to 10.138700 MHz: fake rig: cannot set the dial";
  EXPECT_EQ(view.NotSent, TLog{why});
  EXPECT_EQ(player.Log.size(), 2u) << "a skipped transmission is never handed over";
  EXPECT_EQ(view.Info, "QRSS at 10:08:00\nNot sent: " + why + " (10:05:55)");

  // The next one with a dial tries again; the status line's reason lasted until a hand-over.
  tick(At(10, 7, 53));
  frameTimer(At(10, 7, 54));
  EXPECT_EQ(view.Info, "WSPR at 10:10:01\n(10:07:54)");
  tick(At(10, 9, 53));
  frameTimer(At(10, 9, 55));
  dialTimerUntilDone(At(10, 9, 55, 10));
  EXPECT_EQ(player.Moments.back(), Wall(At(10, 10, 1)));
  EXPECT_EQ(dialWhenPlayed.back(), 10'138'700);
  EXPECT_EQ(view.NotSent.size(), 1u);

  // Stopped while the rig is being tuned: nothing is handed over afterwards.
  rig->Hold(true);
  tick(At(10, 13, 53));
  frameTimer(At(10, 13, 55));
  scheduler.StartButtonClick();
  rig->Hold(false);
  const std::size_t played = player.Log.size();
  clock.Ms = At(10, 13, 56);
  scheduler.DialTimer();
  EXPECT_EQ(player.Log.size(), played);
}

}  // namespace
}  // namespace varnel
