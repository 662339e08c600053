#include "schedule/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "playback/DateTime.h"
#include "base/IntConversion.h"

namespace varnel {

namespace {

// A duration of zero minutes means no duration, just as an empty box does.
bool HasDuration(const TBeaconState& state) { return state.Duration > 0; }

std::int64_t SecondsToMs(double seconds) { return std::llround(seconds * 1000); }

// How early a run locked to frames hands the player a frame start: the player runs the device
// on silence meanwhile and places the first sample on the frame start by the device's own delay.
constexpr std::int64_t FrameLeadMs = 1000;

}  // namespace

TScheduler::TScheduler(TBeaconState& state, IClock& clock, IMediaPlayer& player,
                       ISchedulerView& view)
    : State(state), Clock(clock), Player(player), View(view) {}

void TScheduler::StartButtonClick() {
  const auto minutes = TryStrToInt(View.DurationText());
  State.Duration = minutes ? *minutes / 1440.0 : -1;

  if (State.Playing) {
    StopRun();
    return;
  }
  // A Create that failed after closing the player leaves nothing to play.
  if (!Player.IsOpen()) {
    ShowNoWaveFile();
    return;
  }
  if (State.SettingsChanged &&
      !View.AskYesNo(State.AppTitle +
                     "\n\nSETTINGS CHANGED !\nDo you want to start without creating a new file ?"))
    return;

  if (State.LockToUtcFrames) {
    BeginFramed();
  } else if (State.StartTime != -1) {
    const double now = Clock.Now();
    const double today = std::floor(now);
    const bool passed = TimeOfDayMs(now) >= TimeOfDayMs(State.StartTime);
    State.StartMoment = today + (passed ? 1 : 0) + State.StartTime;
    State.Waiting = true;
  } else {
    BeginPlaying();
  }
  State.Playing = true;
  ShowStatus();
  View.SetStartCaption("Stop");
  View.SetCreateEnabled(false);
  View.EnableSettings(false);
  View.SetTimerActive(true);
}

void TScheduler::TimerTimer() {
  if (!State.Playing) return;
  if (Frames) {
    FramedTick();
    return;
  }
  if (State.Waiting) {
    if (DateTimeMs(Clock.Now()) >= DateTimeMs(State.StartMoment)) {
      if (!Player.IsOpen()) {
        StopRun();
        ShowNoWaveFile();
        return;
      }
      BeginPlaying();
    }
    ShowStatus();
    return;
  }

  const double now = Clock.Now();
  if (State.StopMoment >= 0 && DateTimeMs(now) >= DateTimeMs(State.StopMoment)) {
    StopRun();
    return;
  }
  // Each cycle is measured from the tick that began it, so a late tick lengthens its cycle.
  const std::int64_t elapsedMs = DateTimeMs(now) - SecondsToMs(State.CycleStartSec);
  if (elapsedMs >= std::int64_t{State.CycleLength} * 1000) {
    State.CycleStartSec = now * SecondsPerDay;
    Player.Rewind();
    Player.Play();  // a failed play (sound server gone) is retried next cycle
    ++State.CycleCount;
  }
  ShowStatus();
}

std::string TScheduler::StatusText() const {
  const std::string now = "(" + View.TimeText(Clock.Now()) + ")";
  // Locked to frames, the run waits for its first frame start, which is what it shows.
  if (State.Waiting)
    return "start at " + View.TimeText(Frames ? State.StartMoment : State.StartTime) + "\n" + now;
  std::string text = "started at " + View.TimeText(State.RunStart) + " (cycle " +
                     std::to_string(State.CycleCount) + ")\n";
  if (const std::string failure = Player.LastError(); !failure.empty())
    return text + failure + " " + now;
  if (HasDuration(State))
    text += "will stop at " + View.TimeText(State.RunStart + State.Duration) + " ";
  return text + now;
}

void TScheduler::BeginPlaying() {
  State.RunStart = Clock.Now();
  State.CycleStartSec = State.RunStart * SecondsPerDay;
  State.StopMoment = HasDuration(State) ? State.RunStart + State.Duration : -1;
  State.CycleCount = 1;
  Player.Play();
  State.Waiting = false;
}

void TScheduler::EndRun() {
  if (State.Playing) StopRun();
}

void TScheduler::StopRun() {
  View.SetTimerActive(false);
  Frames.reset();  // a frame timer still pending finds no run
  FrameTimerArmed = false;
  Player.Stop();
  Player.Rewind();
  View.SetInfoText("");
  ReportedFailure.clear();
  State.Playing = false;
  State.Waiting = false;
  View.SetStartCaption("Start");
  View.SetCreateEnabled(true);
  View.EnableSettings(true);
}

void TScheduler::BeginFramed() {
  const std::int64_t utc = Clock.UtcMs();
  const double local = Clock.Now();
  std::optional<TUtcMs> notBefore;
  if (State.StartTime != -1) {
    // The start time is a local time of day; the frames count in UTC.
    const double moment =
        NextTimeOfDay(DateTimeMs(local), TimeOfDayMs(State.StartTime)) / double(MsPerDay);
    notBefore = utc + (DateTimeMs(moment) - DateTimeMs(local));
  }
  const std::int64_t cycleMs = std::int64_t{State.CycleLength} * 1000;
  Frames.emplace(TFrameRule{cycleMs, cycleMs, 0}, std::nullopt);
  Frames->Begin(utc, notBefore);
  State.StartMoment = local + double(Frames->FirstStart() - utc) / MsPerDay;
  State.Waiting = true;
  FrameTimerArmed = false;
  ArmFrameTimer();
}

void TScheduler::ArmFrameTimer() {
  // Armed from the tick before the start, so that a late tick still leaves it time.
  constexpr std::int64_t ArmWithinMs = 2500;
  if (!Frames || FrameTimerArmed) return;
  const std::int64_t ms = Frames->NextStart() - FrameLeadMs - Clock.UtcMs();
  if (ms > ArmWithinMs) return;
  FrameTimerArmed = true;
  View.StartFrameTimer(std::max<std::int64_t>(ms, 0));
}

void TScheduler::FramedTick() {
  const double now = Clock.Now();
  if (!State.Waiting && State.StopMoment >= 0 && DateTimeMs(now) >= DateTimeMs(State.StopMoment)) {
    StopRun();
    return;
  }
  // Between two starts the next one is never more than a cycle away: further means the clock
  // was set back, and the next start is the next frame start by the new clock.
  const std::int64_t utc = Clock.UtcMs();
  if (!State.Waiting && Frames->NextStart() - utc > Frames->Rule().FrameMs + FrameLeadMs) {
    Frames->ClockSet(utc, std::nullopt);
    FrameTimerArmed = false;
  }
  ArmFrameTimer();
  ShowStatus();
}

void TScheduler::FrameTimer() {
  FrameTimerArmed = false;
  if (!State.Playing || !Frames) return;
  const TFrameSchedule::TStep step = Frames->Due(Clock.UtcMs(), FrameLeadMs);
  if (step.Action != TFrameSchedule::TAction::Start) {
    // Not due yet (the clock moved) or missed by more than a second: the tick arms it again.
    ArmFrameTimer();
    return;
  }
  // The frame start, as a date-time: the timer fires ahead of it.
  const double planned = Clock.Now() - double(step.LateMs) / MsPerDay;
  if (State.Waiting) {
    if (!Player.IsOpen()) {
      StopRun();
      ShowNoWaveFile();
      return;
    }
    // The run counts from its planned first start, so the duration ends on a frame too.
    State.RunStart = planned;
    State.StopMoment = HasDuration(State) ? State.RunStart + State.Duration : -1;
    State.CycleCount = 1;
    State.Waiting = false;
  } else {
    // The run's end comes with the tick; a frame start at or after it sends nothing.
    if (State.StopMoment >= 0 && DateTimeMs(planned) >= DateTimeMs(State.StopMoment)) return;
    ++State.CycleCount;
  }
  State.CycleStartSec = planned * SecondsPerDay;
  // A sound still playing goes on until just before the frame start.
  Player.PlayAt(IMediaPlayer::TWallClock::time_point(std::chrono::milliseconds(step.Planned)));
  ShowStatus();
  ArmFrameTimer();
}

void TScheduler::ShowStatus() {
  View.SetInfoText(StatusText());
  const std::string failure = State.Waiting ? std::string() : Player.LastError();
  if (!failure.empty() && failure != ReportedFailure) View.ReportPlayFailure(failure);
  ReportedFailure = failure;
}

void TScheduler::ShowNoWaveFile() {
  View.ShowError(State.AppTitle + "\n\nNo wave file ! Press Create first.");
}

}  // namespace varnel
