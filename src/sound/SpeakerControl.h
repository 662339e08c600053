#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/BeaconState.h"
#include "sound/MixerBackend.h"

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
  // The sound card was found after the first activation had none (its sound server started
  // later): the line is taken over now, as the activation would have done, and the box text for
  // a line without a mute control comes back. Nothing once the line has been taken.
  std::optional<std::string> CardFound();
  // The level bar moved to `level` percent: AudioLevel follows and the volume changes at once.
  void LevelChanged(std::uint16_t level);
  // Unmutes and sets the level's volume again, keeping what was saved: a sound server that
  // went away and came back has forgotten them.
  void Reapply();
  // Looks at the line once: when the mixer had to be opened afresh since the line was last set
  // (its sound server went away and came back with a volume of its own), unmutes it and sets
  // the volume from AudioLevel again.
  void Refresh();
  // Puts back the mute state, then the volume, saved by the activation. False when the mixer did
  // not answer in time, so the line may not be put back.
  bool Restore();
  // The line has been taken over (its state saved).
  bool Saved() const { return SavedState; }

 private:
  std::optional<std::string> TakeOver();
  void Apply();

  TBeaconState& State;
  IMixerBackend& Mixer;
  bool Activated = false;
  bool SavedState = false;
  std::uint64_t Generation = 0;  // the mixer's generation when the line was last set
};

}  // namespace varnel
