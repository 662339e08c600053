#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "clock/Clock.h"
#include "schedule/CycleRun.h"
#include "schedule/FrameSchedule.h"
#include "schedule/PauseRequest.h"
#include "schedule/StartRule.h"
#include "schedule/SyncReminder.h"

namespace varnel {

// The clock of an unattended run (UTC; the system clock), with a clock nobody sets beside it and
// the run's one wait.
class IRunClock : public IClock {
 public:
  enum class TWake {
    Time,      // the system clock reached the moment
    ClockSet,  // the system clock was set while waiting (the moment may not have come)
    Stop,      // a request to end the run (SIGTERM, SIGINT, SIGHUP)
    Woken,     // another thread asked the run to look again (Wake): a pause, a resume
  };
  // A clock nobody sets, to tell how far the system clock was moved.
  virtual std::int64_t SteadyMs() = 0;
  // Returns when the system clock reads `until` or later, earlier on a clock change or a stop
  // request. A stop request that came before the call returns at once.
  virtual TWake WaitUntil(TUtcMs until) = 0;
  // From any thread: the wait in progress, or else the next one, returns Woken.
  virtual void Wake() {}
};

// What the kernel says about the system clock's discipline.
struct TClockState {
  bool Synchronised = false;
  std::int64_t EstimatedErrorUs = 0;
};

class IClockSync {
 public:
  virtual ~IClockSync() = default;
  virtual TClockState Read() = 0;
};

// A cycle's sound that stopped short of its end: when, and why (the device and the cause).
struct TCycleCut {
  TUtcMs At = 0;
  std::string Reason;
};

// The cycle's sound.
class ICycleOutput {
 public:
  virtual ~ICycleOutput() = default;
  // How long before a cycle's first sample StartAt wants to be called, at least.
  virtual std::int64_t LeadMs() const = 0;
  // Plays the cycle's file from its beginning so that its first sample leaves the sound card at
  // `start` (the call may come early by the lead and more). On success `startErrorMs` is how
  // far from `start` the sound began, as far as the output can tell; on failure `problem`
  // names the device and the cause, and nothing sounds.
  virtual bool StartAt(TUtcMs start, double& startErrorMs, std::string& problem) = 0;
  // Whether, and from when, a cycle handed over may sound: the moment from which its samples
  // may leave the card (those due before it stay silent), or nothing with the problem.
  using TSoundGate = std::function<std::optional<TUtcMs>(std::string& problem)>;
  // As StartAt, for a sound that has to wait for something else (the transmitter's key): the
  // cycle goes to the card at once with its sound held back, silence going out meanwhile, so
  // its first sample can still leave at `start` when `gate` answers in time; a gate that says
  // no sends nothing. The gate is asked on the calling thread. An output that cannot hold a
  // sound asks the gate first and then starts.
  virtual bool StartHeldAt(TUtcMs start, const TSoundGate& gate, double& startErrorMs,
                           std::string& problem) {
    if (!gate(problem)) return false;
    return StartAt(start, startErrorMs, problem);
  }
  // The sound stops at once.
  virtual void Stop() = 0;
  // When the sound played so far has left the sound card (after a Stop: the sound still in the
  // card's buffer too), past or future; nothing when the output cannot tell.
  virtual std::optional<TUtcMs> SoundEnd() const { return std::nullopt; }
  // The sound started last stopped short of its end (its device failed or hangs); none while it
  // plays, once it ended by itself, and after Stop.
  virtual std::optional<TCycleCut> Cut() const { return std::nullopt; }
};

// The sound card's speaker line, taken over for the run as the window's activation does.
class ISpeakerLine {
 public:
  virtual ~ISpeakerLine() = default;
  // Saves the mute state and the volume, unmutes and sets the volume of the level. Returns the
  // problem (no card, no speaker output) or nothing once the line is held; called again before
  // later cycles until it holds.
  virtual std::optional<std::string> Take() = 0;
  // Unmutes and sets the level again, before every cycle: a sound server that came back has
  // forgotten them.
  virtual void Refresh() = 0;
  // The saved mute state and volume back; nothing when the line was never taken.
  virtual void GiveBack() = 0;
};

enum class TRunEnd {
  Duration,  // the stop moment of --duration came
  Stopped,   // a signal asked to stop
};

// The points of a run where something outside the sound can join in (the transmitter's key).
// Calls come in time order on the run's thread, each when the run wakes for it. A cycle's
// CycleBegins comes the lead before its first sample. With cycles back to back the sounding
// cycle's CycleEnds comes just before the next one's CycleBegins, with `end` = the next start.
// RunEnds comes on every way out, after the sound has stopped (and the sounding cycle's
// CycleEnds) and before the speaker line is given back.
class IRunHooks {
 public:
  virtual ~IRunHooks() = default;
  // How long before each cycle's first sample CycleBegins is wanted.
  virtual std::int64_t LeadMs() const { return 0; }
  // The first start is planned (the run waits for it from now).
  virtual void RunBegins(TUtcMs /*firstStart*/) {}
  // The cycle is about to be played: its first sample is due at `start`.
  virtual void CycleBegins(std::int64_t /*cycle*/, TUtcMs /*start*/) {}
  // The cycle's sound has ended (its last sample, or cut at `end`). Not called for a cycle
  // whose output failed to start.
  virtual void CycleEnds(std::int64_t /*cycle*/, TUtcMs /*end*/) {}
  // The run pauses: its sound has stopped (the sounding cycle's CycleEnds came first). The
  // transmitter is to be unkeyed the tail after the sound; a later CycleBegins starts again.
  virtual void RunPauses() {}
  virtual void RunEnds(TRunEnd /*why*/) {}
};

struct TCycleReport {
  std::int64_t Cycle = 0;
  TUtcMs Planned = 0;
  bool Sent = false;
  double StartErrorMs = 0;  // when sent
  std::string Problem;      // when not sent
  TClockState Clock;
  std::string What;  // with a start rule: what the transmission sends (IStartRule::Describe)
};

// The live view of a run, for a terminal.
struct TRunStatus {
  std::optional<TUtcMs> NextStart;  // none when the run ends before another start
  std::string NextWhat;             // with a start rule: what the next start sends
  std::int64_t Cycle = 0;           // the last cycle started, 0 before the first
  bool Sounding = false;
  std::optional<TUtcMs> StopMoment;
  TClockState Clock;
  bool WaitingForSync = false;
  bool Paused = false;
  TUtcMs Now = 0;
};

// Where a run says what it does. Lines of Info are for the operator and the journal; Warning
// stays with --quiet.
class IRunReport {
 public:
  virtual ~IRunReport() = default;
  virtual void Cycle(const TCycleReport& report) = 0;
  virtual void Info(const std::string& line) = 0;
  virtual void Warning(const std::string& line) = 0;
  // How often the live status wants refreshing, none when it is not shown.
  virtual std::optional<std::int64_t> StatusEveryMs() const { return std::nullopt; }
  virtual void Status(const TRunStatus& /*status*/) {}
};

struct TBeaconRunOptions {
  TFrameRule Rule;
  std::optional<std::int64_t> StartTimeOfDayMs;  // UTC time of day of --start
  std::optional<std::int64_t> DurationMs;
  std::int64_t SoundMs = 0;  // the length of the cycle's file
  // A timetable: its starts and lengths instead of the frame's and the file's. Must outlive
  // the run.
  const IStartRule* Starts = nullptr;
  bool RequireSync = false;
  // Pause and resume from other threads (the web page); none: the run never pauses. Must
  // outlive the run.
  const TPauseRequest* Pause = nullptr;
};

// How often the kernel is asked again while a run waits for a synchronised clock.
inline constexpr std::int64_t SyncRecheckMs = 5000;
// How often the run looks at a cycle's sound while it plays, for a sound cut short.
inline constexpr std::int64_t SoundWatchMs = 250;

// The unattended beacon's run: the run's logic (TCycleRun) on UTC frames or a timetable, driven
// by one blocking wait on the system clock for whatever it next wants (no polling). It hands the
// output each moment and follows clock changes, missed frames, lost sound devices and stop
// requests, saying each.
//
// Its shape, for whatever joins in (see IRunHooks):
//   Run()            where the run starts: speaker line taken, clock checked, first start planned
//     loop           one wait for the earliest of: the next start less the lead, the end of the
//                    sounding cycle, the stop moment, the status refresh, the sync recheck
//       StartCycle   each cycle starts here (hooks, output, report)
//       EndSound     each cycle's sound ends here (its last sample, or cut)
//       FollowPause  a pause silences the run here, and a resume lets the next start send
//   Finish()         every way out: sound stopped, hooks told, speaker line given back
class TBeaconRun {
 public:
  TBeaconRun(const TBeaconRunOptions& options, IRunClock& clock, IClockSync& sync,
             ICycleOutput& output, ISpeakerLine& speaker, IRunReport& report, IRunHooks& hooks);

  // Runs until the stop moment or a stop request; returns which.
  TRunEnd Run();

  const TCycleRun& Schedule() const { return Plan; }

 private:
  std::int64_t LeadMs() const { return Plan.LeadMs(); }
  // Asks the kernel; says a change of state (the first unsynchronised reading as a warning).
  TClockState CheckClock();
  // Waits, sending nothing, until the clock is synchronised; false on a stop request.
  bool WaitForSync();
  void StartCycle(const TFrameSchedule::TStep& step);
  void EndSound(TUtcMs end);
  void ClockWasSet();
  // Pauses or resumes as the pause request asks, saying each change.
  void FollowPause();
  bool PauseWanted() const { return Options.Pause && Options.Pause->Paused(); }
  void ShowStatus();
  TRunEnd Finish(TRunEnd why);

  TBeaconRunOptions Options;
  IRunClock& Clock;
  IClockSync& Sync;
  ICycleOutput& Output;
  ISpeakerLine& Speaker;
  IRunReport& Report;
  IRunHooks& Hooks;
  TCycleRun Plan;

  TClockState LastClock;
  bool ClockSaid = false;  // a clock state has been said
  bool SpeakerHeld = false;
  bool SpeakerProblemSaid = false;
  bool WaitingForSync = false;
  bool Paused = false;     // sends nothing until resumed
  TSyncReminder SyncWait;  // says the cycles held back by --require-sync

  // A reading of both clocks, to measure how far the system clock was set.
  TUtcMs RefUtc = 0;
  std::int64_t RefSteady = 0;
  std::optional<TUtcMs> NextStatus;
};

// "2024-05-01 12:00:00 UTC": a moment for the log and the status.
std::string UtcText(TUtcMs t);
// "12:00:00": the UTC time of day.
std::string UtcTimeText(TUtcMs t);
// "12:00:00.250": the same to the millisecond.
std::string UtcTimeMsText(TUtcMs t);

}  // namespace varnel
