#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "clock/Clock.h"
#include "keying/PttMethod.h"
#include "keying/RigDial.h"
#include "schedule/CycleRun.h"
#include "schedule/SchedulerView.h"
#include "schedule/TimetableOutput.h"
#include "schedule/TimetableRule.h"
#include "schedule/TransmissionDial.h"
#include "settings/BeaconState.h"
#include "sound/MediaPlayer.h"

namespace varnel {

// How the window's timetable runs reach the rig's dial.
struct TTimetableDialing {
  // The rig's dials; none: an entry's dial cannot be set, and its transmissions are skipped.
  IRigDialFactory* Dials = nullptr;
  TPttMethod Keying;                  // the keying whose rig is tuned (rig: or rigctld:)
  std::chrono::milliseconds Tail{0};  // the transmitter stays keyed this long after a sound
  std::chrono::milliseconds Limit = TTransmissionDial::DialLimit;
};

// The playback scheduler: the Start button and the one-second timer run the beacon, playing the
// wave file again at the start of every cycle, at once or from a start time of day, until Stop
// or the end of the duration. It keeps time by the clock alone and never waits on the player.
// The run's logic is the one the unattended beacon runs (TCycleRun): the window's tick rule on
// the local clock when not locked, UTC frames when locked.
class TScheduler {
 public:
  TScheduler(TBeaconState& state, IClock& clock, IMediaPlayer& player, ISchedulerView& view);

  // A timetable for the runs started from now on, none for the window's own cycles: a run then
  // locks to UTC and sends only its transmissions, each with its own sound chosen on the player
  // by `sound`, on its entry's dial set through `dialing` first. The rule, the sound and the
  // dials must outlive the runs; not during a run.
  void SetTimetable(const TTimetableRule* rule, ITransmissionSound* sound,
                    TTimetableDialing dialing = {});

  // Starts a run when idle, ends it otherwise.
  void StartButtonClick();
  // Ends an active run as Stop does (the transmitter could not be keyed); nothing when idle.
  void EndRun();
  // One tick of the timer, which runs only while a run is active.
  void TimerTimer();
  // The precise timer of a run locked to UTC frames: a frame start is due.
  void FrameTimer();
  // The timer of a timetable's transmission that waits for the quiet before it or its dial.
  void DialTimer();
  // The two-line status of the active run; changes nothing. While the player fails to play
  // (no device, the file changed), the second line gives the player's reason instead, followed
  // by the time of now as the stated second lines end.
  std::string StatusText() const;

 private:
  // The run's first cycle plays now (`local`: the local date-time of now).
  void BeginPlaying(double local);
  // Runs not locked to frames: the tick rule, on the local clock in milliseconds since day 0.
  void BeginTicks();
  std::int64_t LocalNowMs() const;
  void StopRun();
  void ShowNoWaveFile();
  // Runs locked to UTC frames (LockToUtcFrames at Start): cycles start on whole multiples of
  // the cycle length since 1970-01-01 00:00 UTC, planned by the beacon's frame schedule; the
  // one-second tick only arms a precise timer shortly before each start, which hands the player
  // the start a second ahead.
  void BeginFramed();
  void ArmFrameTimer();
  void FramedTick();
  // A timetable's transmission due at `planned`: once the sound before it and its tail are
  // over and the rig has read back its dial, it is handed to the player; a dial not set skips
  // it, said once and shown while it is the last word. The event loop never waits on the rig:
  // the dial timer looks again.
  void BeginTransmission(TUtcMs planned);
  void LookAtTransmission();
  void HandOver(const TTimetableStart& transmission, TUtcMs planned);
  // Shows the status text, and says a play failure that is new.
  void ShowStatus();

  TBeaconState& State;
  IClock& Clock;
  IMediaPlayer& Player;
  ISchedulerView& View;
  std::optional<TCycleRun> Run;  // set while a run is active
  bool Framed = false;           // the active run is locked to UTC frames
  const TTimetableRule* Timetable = nullptr;
  ITransmissionSound* Sounds = nullptr;
  TTimetableDialing Dialing;
  // The transmission waiting for its dial, and why the last one was skipped (until the next one
  // is handed over).
  struct TPending {
    TTimetableStart Transmission;
    TUtcMs Planned = 0;
    TTransmissionDial Dial;
  };
  std::optional<TPending> Pending;
  std::string NotSent;
  bool FrameTimerArmed = false;
  std::string ReportedFailure;  // the play failure said last; empty while playing well
};

}  // namespace varnel
