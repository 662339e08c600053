#include "schedule/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/IntConversion.h"
#include "clock/DateTime.h"

namespace varnel {

namespace {

// A duration of zero minutes means no duration, just as an empty box does.
bool HasDuration(const TBeaconState& state) { return state.Duration > 0; }

std::optional<std::int64_t> DurationMs(const TBeaconState& state) {
  if (!HasDuration(state)) return std::nullopt;
  return std::llround(state.Duration * MsPerDay);
}

// How early a run locked to frames hands the player a frame start: the player runs the device
// on silence meanwhile and places the first sample on the frame start by the device's own delay.
// With keying, the keying's lead and the rig's answer come on top.
constexpr std::int64_t FrameLeadMs = 1000;

// A run given no rig's dials: no dial can be set.
struct TNoDials final : IRigDialFactory {
  std::unique_ptr<IRigDial> MakeDial(const TPttMethod&) override { return nullptr; }
};

IRigDialFactory& NoDials() {
  static TNoDials none;
  return none;
}

}  // namespace

TScheduler::TScheduler(TBeaconState& state, IClock& clock, IMediaPlayer& player,
                       ISchedulerView& view)
    : State(state), Clock(clock), Player(player), View(view) {}

std::int64_t TScheduler::LocalNowMs() const {
  const TUtcMs utc = Clock.UtcMs();
  return LocalMs(utc, Clock.LocalOffsetMs(utc));
}

void TScheduler::SetTimetable(const TTimetableRule* rule, ITransmissionSound* sound,
                              TTimetableDialing dialing) {
  Timetable = rule && sound ? rule : nullptr;
  Sounds = Timetable ? sound : nullptr;
  Dialing = std::move(dialing);
}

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

  // A timetable's transmissions are each on their own UTC moment: its runs are locked.
  if (State.LockToUtcFrames || Timetable)
    BeginFramed();
  else
    BeginTicks();
  State.Playing = true;
  ShowStatus();
  View.SetStartCaption("Stop");
  View.SetCreateEnabled(false);
  View.EnableSettings(false);
  View.SetTimerActive(true);
}

void TScheduler::BeginTicks() {
  Framed = false;
  const TUtcMs utc = Clock.UtcMs();
  const std::int64_t offset = Clock.LocalOffsetMs(utc);
  const double now = LocalDateTime(utc, offset);
  const std::int64_t nowMs = LocalMs(utc, offset);
  Run.emplace(TCycleRunRule{TCycleRunRule::TKind::Tick,
                            TFrameRule{std::int64_t{State.CycleLength} * 1000, 0, 0}, nullptr,
                            DurationMs(State), 0});
  if (State.StartTime != -1) {
    const double today = std::floor(now);
    const bool passed = TimeOfDayMs(now) >= TimeOfDayMs(State.StartTime);
    State.StartMoment = today + (passed ? 1 : 0) + State.StartTime;
    State.Waiting = true;
    Run->Begin(nowMs, DateTimeMs(State.StartMoment));
    return;
  }
  Run->Begin(nowMs);
  Run->Due(nowMs);  // the first cycle, at once
  BeginPlaying(now);
}

void TScheduler::TimerTimer() {
  if (!State.Playing || !Run) return;
  if (Framed) {
    FramedTick();
    return;
  }
  const double now = Clock.LocalNow();
  const TCycleRun::TStep step = Run->Due(LocalNowMs());
  if (step.Action == TCycleRun::TAction::End) {
    StopRun();
    return;
  }
  if (step.Action == TCycleRun::TAction::Start) {
    if (step.Cycle == 1) {
      // The start time has come.
      if (!Player.IsOpen()) {
        StopRun();
        ShowNoWaveFile();
        return;
      }
      BeginPlaying(now);
    } else {
      State.CycleStartSec = now * SecondsPerDay;
      Player.Rewind();
      Player.Play();  // a failed play (sound server gone) is retried next cycle
      ++State.CycleCount;
    }
  }
  ShowStatus();
}

std::string TScheduler::StatusText() const {
  const double local = Clock.LocalNow();
  const std::string now = "(" + View.TimeText(local) + ")";
  // With a timetable the first line names what sends next, while anything does.
  if (Timetable && Run && !(Run->StopMoment() && Run->NextStart() >= *Run->StopMoment())) {
    const std::string next = TimetableStartText(Timetable->At(Run->NextStart())) + "\n";
    if (State.Waiting) return next + now;
    if (!NotSent.empty()) return next + "Not sent: " + NotSent + " " + now;
    if (const std::string failure = Player.LastError(); !failure.empty())
      return next + failure + " " + now;
    if (HasDuration(State))
      return next + "will stop at " + View.TimeText(State.RunStart + State.Duration) + " " + now;
    return next + now;
  }
  // Locked to frames, the run waits for its first frame start, which is what it shows.
  if (State.Waiting)
    return "start at " + View.TimeText(Framed ? State.StartMoment : State.StartTime) + "\n" + now;
  std::string text = "started at " + View.TimeText(State.RunStart) + " (cycle " +
                     std::to_string(State.CycleCount) + ")\n";
  if (const std::string failure = Player.LastError(); !failure.empty())
    return text + failure + " " + now;
  if (HasDuration(State))
    text += "will stop at " + View.TimeText(State.RunStart + State.Duration) + " ";
  return text + now;
}

void TScheduler::BeginPlaying(double local) {
  State.RunStart = local;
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
  Run.reset();      // a frame timer still pending finds no run
  Pending.reset();  // a dial change under way ends alone, and nothing is handed over
  NotSent.clear();
  if (Sounds) {
    // The window's own cycle is the file the player holds between runs.
    std::string problem;
    Sounds->Choose(TTimetableStart{}, problem);
  }
  Framed = false;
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
  const TUtcMs utc = Clock.UtcMs();
  const double local = LocalDateTime(utc, Clock.LocalOffsetMs(utc));
  std::optional<TUtcMs> notBefore;
  if (State.StartTime != -1) {
    // The start time is a local time of day; the frames count in UTC.
    const double moment =
        NextTimeOfDay(DateTimeMs(local), TimeOfDayMs(State.StartTime)) / double(MsPerDay);
    notBefore = utc + (DateTimeMs(moment) - DateTimeMs(local));
  }
  const std::int64_t cycleMs = std::int64_t{State.CycleLength} * 1000;
  // The keying's part of the lead, and the rig's time to set a timetable's dial before it: a
  // first start sooner than they could not be keyed in time.
  const std::int64_t dialMs = Timetable ? TTransmissionDial::LeadMs(*Timetable, Dialing.Limit) : 0;
  const std::int64_t keyingMs = std::max<std::int64_t>(View.KeyingLeadMs(), 0) + dialMs;
  Run.emplace(TCycleRunRule{TCycleRunRule::TKind::UtcFrames, TFrameRule{cycleMs, cycleMs, 0},
                            Timetable, DurationMs(State), FrameLeadMs + keyingMs});
  Framed = true;
  Run->Begin(utc + keyingMs, notBefore);
  State.StartMoment = local + double(Run->FirstStart() - utc) / MsPerDay;
  State.Waiting = true;
  FrameTimerArmed = false;
  ArmFrameTimer();
}

void TScheduler::ArmFrameTimer() {
  // Armed from the tick before the start, so that a late tick still leaves it time.
  constexpr std::int64_t ArmWithinMs = 2500;
  if (!Run || !Framed || FrameTimerArmed) return;
  // A start at or after the run's end is never made.
  if (Run->StopMoment() && Run->NextStart() >= *Run->StopMoment()) return;
  const std::int64_t ms = Run->NextStart() - Run->LeadMs() - Clock.UtcMs();
  if (ms > ArmWithinMs) return;
  FrameTimerArmed = true;
  View.StartFrameTimer(std::max<std::int64_t>(ms, 0));
}

void TScheduler::FramedTick() {
  const TUtcMs utc = Clock.UtcMs();
  if (!State.Waiting && Run->Ended(utc)) {
    StopRun();
    return;
  }
  // Between two starts the next one is never more than a cycle away: further means the clock
  // was set back, and the next start is the next frame start by the new clock.
  if (!State.Waiting && Run->ClockWentBack(utc)) {
    Run->ClockSet(utc, std::nullopt);
    FrameTimerArmed = false;
  }
  ArmFrameTimer();
  ShowStatus();
}

void TScheduler::FrameTimer() {
  FrameTimerArmed = false;
  if (!State.Playing || !Run || !Framed) return;
  const TCycleRun::TStep step = Run->Due(Clock.UtcMs());
  if (step.Action != TCycleRun::TAction::Start) {
    // Not due yet (the clock moved), missed by more than a second, or the run's end, which
    // comes with the tick: the tick arms it again.
    ArmFrameTimer();
    return;
  }
  // The frame start, as a date-time: the timer fires ahead of it.
  const double planned = Clock.LocalNow() - double(step.LateMs) / MsPerDay;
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
    ++State.CycleCount;
  }
  State.CycleStartSec = planned * SecondsPerDay;
  if (Timetable) {
    BeginTransmission(step.Planned);
  } else {
    // A sound still playing goes on until just before the frame start.
    Player.PlayAt(IMediaPlayer::TWallClock::time_point(std::chrono::milliseconds(step.Planned)));
  }
  ShowStatus();
  ArmFrameTimer();
}

void TScheduler::BeginTransmission(TUtcMs planned) {
  const TTimetableStart transmission = Timetable->At(planned);
  if (Pending) {
    // The one before still waits for its quiet or its dial: it is over, unsent.
    NotSent = "the sound before " + TimetableStartText(Pending->Transmission) + " did not end";
    View.ReportNotSent(NotSent);
  }
  IRigDialFactory& dials = Dialing.Dials ? *Dialing.Dials : NoDials();
  Pending.reset();
  Pending.emplace(TPending{
      transmission, planned,
      TTransmissionDial(dials, Dialing.Keying, transmission.DialHz, Dialing.Tail, Dialing.Limit)});
  LookAtTransmission();
}

void TScheduler::DialTimer() {
  if (!State.Playing || !Run || !Pending) return;
  LookAtTransmission();
  ShowStatus();
}

void TScheduler::LookAtTransmission() {
  using TState = TTransmissionDial::TState;
  std::optional<TUtcMs> soundEnd;
  if (const auto end = Player.SoundEnd())
    soundEnd =
        std::chrono::duration_cast<std::chrono::milliseconds>(end->time_since_epoch()).count();
  switch (Pending->Dial.Poll(Clock.UtcMs(), soundEnd)) {
    case TState::Ready: {
      const TTimetableStart transmission = Pending->Transmission;
      const TUtcMs planned = Pending->Planned;
      Pending.reset();
      HandOver(transmission, planned);
      return;
    }
    case TState::Failed:
      // Skipped before anything was keyed; the next transmission tries again.
      NotSent = Pending->Dial.Problem();
      Pending.reset();
      View.ReportNotSent(NotSent);
      return;
    case TState::Quieting:
    case TState::Tuning:
      View.StartDialTimer(TTransmissionDial::PollEvery.count());
      return;
  }
}

void TScheduler::HandOver(const TTimetableStart& transmission, TUtcMs planned) {
  // Each transmission plays its own sound; one that cannot be had sends nothing.
  std::string problem;
  if (!Sounds->Choose(transmission, problem)) {
    View.ReportPlayFailure(problem);
    return;
  }
  NotSent.clear();
  // A late hand-over (a long wait for the quiet) leaves out what has passed, so the rest keeps
  // its place on the clock.
  Player.PlayAt(IMediaPlayer::TWallClock::time_point(std::chrono::milliseconds(planned)));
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
