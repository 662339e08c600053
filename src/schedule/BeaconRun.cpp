#include "schedule/BeaconRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace varnel {

namespace {

std::string SecondsText(std::int64_t ms) {
  char text[32];
  if (ms % 1000 == 0)
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(ms / 1000));
  else
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ms) / 1000);
  return text;
}

std::string ErrorText(const TClockState& clock) {
  char text[48];
  std::snprintf(text, sizeof text, "estimated error %.1f ms",
                static_cast<double>(clock.EstimatedErrorUs) / 1000);
  return text;
}

std::tm UtcFields(TUtcMs t) {
  const std::time_t seconds = static_cast<std::time_t>(t >= 0 ? t / 1000 : (t - 999) / 1000);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return fields;
}

}  // namespace

std::string UtcText(TUtcMs t) {
  const std::tm f = UtcFields(t);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", f.tm_year + 1900,
                f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
  return text;
}

std::string UtcTimeMsText(TUtcMs t) {
  const std::int64_t ms = ((t % 1000) + 1000) % 1000;
  char text[8];
  std::snprintf(text, sizeof text, ".%03lld", static_cast<long long>(ms));
  return UtcTimeText(t) + text;
}

std::string UtcTimeText(TUtcMs t) {
  const std::tm f = UtcFields(t);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", f.tm_hour, f.tm_min, f.tm_sec);
  return text;
}

TBeaconRun::TBeaconRun(const TBeaconRunOptions& options, IRunClock& clock, IClockSync& sync,
                       ICycleOutput& output, ISpeakerLine& speaker, IRunReport& report,
                       IRunHooks& hooks)
    : Options(options),
      Clock(clock),
      Sync(sync),
      Output(output),
      Speaker(speaker),
      Report(report),
      Hooks(hooks),
      Plan(TCycleRunRule{TCycleRunRule::TKind::UtcFrames, options.Rule, options.Starts,
                         options.DurationMs, std::max(output.LeadMs(), hooks.LeadMs())}) {}

TRunEnd TBeaconRun::Run() {
  // A pause kept from an earlier run, or asked while the beacon got ready: said with the plan.
  Paused = PauseWanted();
  RefUtc = Clock.UtcMs();
  RefSteady = Clock.SteadyMs();
  if (const auto problem = Speaker.Take()) {
    Report.Warning(*problem + " (tried again before each cycle)");
    SpeakerProblemSaid = true;
  } else {
    SpeakerHeld = true;
  }
  CheckClock();
  if (Options.RequireSync && !LastClock.Synchronised && !WaitForSync())
    return Finish(TRunEnd::Stopped);

  const TUtcMs now = Clock.UtcMs();
  std::optional<TUtcMs> notBefore;
  if (Options.StartTimeOfDayMs) notBefore = NextTimeOfDay(now, *Options.StartTimeOfDayMs);
  // The first start leaves the run its lead, as every later one does: a start sooner than that
  // (the free-running first cycle, a frame start a moment away) could not be keyed or placed on
  // time.
  Plan.Begin(now + LeadMs(), notBefore);
  const TFrameRule& rule = Options.Rule;
  std::string plan = Options.Starts ? "" : SecondsText(rule.CycleMs) + " cycle, ";
  if (Options.Starts)
    plan += "on the timetable (" + Options.Starts->Describe(Plan.FirstStart()) + " first)";
  else if (rule.FrameMs == 0)
    plan += "no frame (cycles follow the first start)";
  else
    plan += "on a " + SecondsText(rule.FrameMs) + " frame" +
            (rule.OffsetMs ? " with an offset of " + SecondsText(rule.OffsetMs) : "");
  plan += "; first start " + UtcText(Plan.FirstStart());
  if (Plan.StopMoment()) plan += ", stop " + UtcText(*Plan.StopMoment());
  if (Paused) plan += "; paused: nothing is sent until it is resumed";
  Report.Info(plan);
  Hooks.RunBegins(Plan.FirstStart());
  if (Report.StatusEveryMs()) NextStatus = now;

  for (;;) {
    TUtcMs wake = Plan.WakeAt(Clock.UtcMs(), SoundWatchMs);
    if (NextStatus) wake = std::min(wake, *NextStatus);
    const IRunClock::TWake why = Clock.WaitUntil(wake);
    if (why == IRunClock::TWake::Stop) return Finish(TRunEnd::Stopped);
    FollowPause();
    if (why == IRunClock::TWake::Woken) continue;
    if (why == IRunClock::TWake::ClockSet) {
      ClockWasSet();
      continue;
    }
    const TUtcMs at = Clock.UtcMs();
    RefUtc = at;
    RefSteady = Clock.SteadyMs();
    if (const auto sounding = Plan.Sounding(); sounding && (at >= sounding->End || Output.Cut()))
      EndSound(sounding->End);

    bool send = true;
    if (at >= Plan.NextStart() - LeadMs())
      send = (CheckClock().Synchronised || !Options.RequireSync) && !Paused;
    const TCycleRun::TStep step = Plan.Due(at, send);
    switch (step.Action) {
      case TCycleRun::TAction::Wait:
        break;
      case TCycleRun::TAction::End:
        return Finish(TRunEnd::Duration);
      case TCycleRun::TAction::Skip:
        Report.Warning("the start at " + UtcText(step.Planned) + " was missed by " +
                       SecondsText(step.LateMs) + " (the computer slept or the clock jumped); " +
                       std::to_string(step.Skipped) + " frame start" +
                       (step.Skipped == 1 ? "" : "s") + " skipped, next start " +
                       UtcText(Plan.NextStart()));
        break;
      case TCycleRun::TAction::Hold:
        if (Paused) break;  // said once, at the pause
        Report.Warning("the start at " + UtcText(step.Planned) +
                       " sends nothing: the clock is not synchronised (--require-sync)");
        break;
      case TCycleRun::TAction::Start:
        StartCycle(step);
        break;
    }
    if (NextStatus && Clock.UtcMs() >= *NextStatus) {
      ShowStatus();
      const std::int64_t every = *Report.StatusEveryMs();
      NextStatus = (Clock.UtcMs() / every + 1) * every;
    }
  }
}

TClockState TBeaconRun::CheckClock() {
  const TClockState clock = Sync.Read();
  if (Options.RequireSync) {
    // Cycles wait for the clock: said at once, every 10 minutes, and when they go on.
    if (clock.Synchronised) {
      if (const auto line = SyncWait.Released(Clock.UtcMs(), clock.EstimatedErrorUs))
        Report.Info(*line);
    } else if (const auto line = SyncWait.Held(Clock.UtcMs(), clock.EstimatedErrorUs)) {
      Report.Warning(*line);
    }
  } else if (!ClockSaid || clock.Synchronised != LastClock.Synchronised) {
    if (!clock.Synchronised)
      Report.Warning("the system clock is not synchronised (" + ErrorText(clock) +
                     "): cycles start on its frames, which may be off UTC");
    else if (ClockSaid)
      Report.Info("the system clock is synchronised (" + ErrorText(clock) + ")");
    ClockSaid = true;
  }
  LastClock = clock;
  return clock;
}

bool TBeaconRun::WaitForSync() {
  WaitingForSync = true;
  while (!LastClock.Synchronised) {
    if (Report.StatusEveryMs()) ShowStatus();
    const IRunClock::TWake why = Clock.WaitUntil(Clock.UtcMs() + SyncRecheckMs);
    if (why == IRunClock::TWake::Stop) return false;
    FollowPause();
    CheckClock();
  }
  WaitingForSync = false;
  RefUtc = Clock.UtcMs();
  RefSteady = Clock.SteadyMs();
  return true;
}

void TBeaconRun::StartCycle(const TCycleRun::TStep& step) {
  if (!SpeakerHeld) {
    if (!Speaker.Take()) {
      SpeakerHeld = true;
      if (SpeakerProblemSaid) Report.Info("the speaker line is taken now");
    }
  } else {
    // A sound server that restarted since the last cycle (its stream lost or not) comes back
    // with a level and a mute of its own: the line is taken again before every cycle.
    Speaker.Refresh();
  }
  // The sounding cycle ends where this one begins (back to back, or cut after a clock change).
  if (const auto sounding = Plan.Sounding()) EndSound(std::min(sounding->End, step.Planned));
  Hooks.CycleBegins(step.Cycle, step.Planned);

  TCycleReport report;
  report.Cycle = step.Cycle;
  report.Planned = step.Planned;
  report.Clock = LastClock;
  if (Options.Starts) report.What = Options.Starts->Describe(step.Planned);
  report.Sent = Output.StartAt(step.Planned, report.StartErrorMs, report.Problem);
  if (report.Sent) {
    Plan.CycleBegan(step.Cycle, step.Planned,
                    Options.Starts ? Options.Starts->SoundMs(step.Planned) : Options.SoundMs);
  } else if (PauseWanted()) {
    // The output gave the cycle up for a pause that came while it waited for the start: nothing
    // sounded, and the pause is followed (and said) now.
    FollowPause();
    return;
  }
  Report.Cycle(report);
}

void TBeaconRun::EndSound(TUtcMs end) {
  const TCycleRun::TSounding sounding = *Plan.Sounding();
  Plan.SoundEnded();
  // A sound cut short (its sound server died) was not sent whole: said with the moment.
  if (const auto cut = Output.Cut()) {
    end = std::min(end, cut->At);
    char into[32];
    std::snprintf(into, sizeof into, "%.1f s", static_cast<double>(end - sounding.Start) / 1000);
    Report.Warning(UtcText(sounding.Start) + " cycle " + std::to_string(sounding.Cycle) + " cut at " +
                   UtcTimeMsText(end) + " UTC, " + into + " into its sound: " + cut->Reason);
  }
  Hooks.CycleEnds(sounding.Cycle, end);
}

void TBeaconRun::ClockWasSet() {
  const TUtcMs now = Clock.UtcMs();
  const std::int64_t steady = Clock.SteadyMs();
  const std::int64_t stepMs = (now - RefUtc) - (steady - RefSteady);
  RefUtc = now;
  RefSteady = steady;
  // The sounding cycle ends where it did by the new clock; one that is over by it ends now.
  const TUtcMs next = Plan.ClockSet(now, stepMs);
  if (const auto sounding = Plan.Sounding(); sounding && sounding->End <= now) EndSound(now);
  // A nudge of milliseconds (a time service at work) changed no plan: nothing to say.
  if (TCycleRun::SmallClockStep(stepMs)) return;
  char moved[48];
  std::snprintf(moved, sizeof moved, "%s by %.3f s", stepMs < 0 ? "back" : "forward",
                static_cast<double>(std::llabs(stepMs)) / 1000);
  std::string line = "the system clock was set " + std::string(moved) + "; ";
  if (Plan.StopMoment() && next >= *Plan.StopMoment())
    line += "no start before the stop at " + UtcText(*Plan.StopMoment());
  else
    line += "next start " + UtcText(next);
  Report.Warning(line);
  if (NextStatus) NextStatus = now;
}

void TBeaconRun::ShowStatus() {
  TRunStatus status;
  status.Now = Clock.UtcMs();
  if (!WaitingForSync && !Paused && !(Plan.StopMoment() && Plan.NextStart() >= *Plan.StopMoment()))
    status.NextStart = Plan.NextStart();
  if (status.NextStart && Options.Starts)
    status.NextWhat = Options.Starts->Describe(*status.NextStart);
  status.Cycle = Plan.Cycles();
  status.Sounding = Plan.Sounding().has_value();
  status.StopMoment = Plan.StopMoment();
  status.Clock = LastClock;
  status.WaitingForSync = WaitingForSync;
  status.Paused = Paused;
  Report.Status(status);
}

void TBeaconRun::FollowPause() {
  const bool wanted = PauseWanted();
  if (wanted == Paused) return;
  Paused = wanted;
  if (Paused) {
    // Silent at once; the keying unkeys the tail after the sound.
    Output.Stop();
    if (Plan.Sounding()) EndSound(Clock.UtcMs());
    Hooks.RunPauses();
    Report.Info("paused: nothing is sent until it is resumed");
  } else if (WaitingForSync) {
    Report.Info("resumed: sending once the system clock is synchronised");
  } else {
    Report.Info("resumed: sending again from the start at " + UtcText(Plan.NextStart()));
  }
  if (NextStatus) NextStatus = Clock.UtcMs();
}

TRunEnd TBeaconRun::Finish(TRunEnd why) {
  Output.Stop();
  if (Plan.Sounding()) EndSound(Clock.UtcMs());
  Hooks.RunEnds(why);
  Speaker.GiveBack();
  if (why == TRunEnd::Duration)
    Report.Info("the run's duration is over after " + std::to_string(Plan.Cycles()) + " cycle" +
                (Plan.Cycles() == 1 ? "" : "s"));
  else
    Report.Info("stopped after " + std::to_string(Plan.Cycles()) + " cycle" +
                (Plan.Cycles() == 1 ? "" : "s"));
  return why;
}

}  // namespace varnel
