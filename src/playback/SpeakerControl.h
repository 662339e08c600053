#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "playback/MixerBackend.h"
#include "settings/BeaconState.h"

namespace varnel {

// The volume for an audio level in percent: level x 65535 / 100, truncated.
std::uint16_t VolumeForLevel(std::uint16_t level);

// The speaker line while the program runs: taken over at the window's first activation (state
// saved, unmuted, volume from the audio level), following the level bar, given back at close.
class TSpeakerControl {
 public:
  TSpeakerControl(TBeaconState& state, IMixerBackend& mixer);

  // The first call probes and takes over the line; it returns the error box text to show
  // ("No soundcard found !", "No speaker output found !", with the title lines) or nothing.
  // Later calls do nothing, so the state saved is the one found before the first change.
  std::optional<std::string> Activate();
  // The level bar moved to `level` percent: AudioLevel follows and the volume changes at once.
  void LevelChanged(std::uint16_t level);
  // Unmutes and sets the level's volume again, keeping what was saved: a sound server that
  // went away and came back has forgotten them.
  void Reapply();
  // Puts back the mute state, then the volume, saved by the activation.
  void Restore();

 private:
  TBeaconState& State;
  IMixerBackend& Mixer;
  bool Activated = false;
  bool Saved = false;
};

}  // namespace varnel
