#pragma once

#include <string>

#include "playback/Clock.h"
#include "playback/MediaPlayer.h"
#include "playback/SchedulerView.h"
#include "settings/BeaconState.h"

namespace varnel {

// The playback scheduler: the Start button and the one-second timer run the beacon, playing the
// wave file again at the start of every cycle, at once or from a start time of day, until Stop
// or the end of the duration. It keeps time by the clock alone and never waits on the player.
class TScheduler {
 public:
  TScheduler(TBeaconState& state, IClock& clock, IMediaPlayer& player, ISchedulerView& view);

  // Starts a run when idle, ends it otherwise.
  void StartButtonClick();
  // One tick of the timer, which runs only while a run is active.
  void TimerTimer();
  // The two-line status of the active run; changes nothing.
  std::string StatusText() const;

 private:
  void BeginPlaying();
  void StopRun();
  void ShowNoWaveFile();

  TBeaconState& State;
  IClock& Clock;
  IMediaPlayer& Player;
  ISchedulerView& View;
};

}  // namespace varnel
