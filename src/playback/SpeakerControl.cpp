/*
 * Drives the speaker line's mute and volume through the mixer backend. Activate saves the line's
 * state before changing it, and the saved values live in the shared beacon state. Reapply and
 * Restore act only after such a save.
 */
#include "playback/SpeakerControl.h"

#include <algorithm>

#include "playback/SoundcardUnit.h"

namespace varnel {

std::uint16_t VolumeForLevel(std::uint16_t level) {
  // The unsigned 32-bit product cannot overflow, even for level 65535; 50 gives 3276750 / 100 =
  // 32767, and levels above 100 are capped at 65535.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(level * 65535u / 100u, 65535u));
}

TSpeakerControl::TSpeakerControl(TBeaconState& state, IMixerBackend& mixer)
    : State(state), Mixer(mixer) {}

std::optional<std::string> TSpeakerControl::Activate() {
  if (Activated) return std::nullopt;
  // Set before the probes, so a failed activation is not retried and its message appears once.
  Activated = true;
  if (!State.SoundcardPresent) return State.AppTitle + "\n\nNo soundcard found !";
  if (!HasMute(Mixer, ComponentTypeSpeakers)) {
    // From here on Reapply and Restore leave the mixer alone.
    State.SoundcardPresent = false;
    return State.AppTitle + "\n\nNo speaker output found !";
  }
  GetVolume(Mixer, ComponentTypeSpeakers, State.SavedVolumeLeft, State.SavedVolumeRight);
  GetMute(Mixer, ComponentTypeSpeakers, State.SavedMute);
  Saved = true;
  SetMute(Mixer, ComponentTypeSpeakers, false);
  const std::uint16_t volume = VolumeForLevel(State.AudioLevel);
  SetVolume(Mixer, ComponentTypeSpeakers, volume, volume);
  return std::nullopt;
}

void TSpeakerControl::LevelChanged(std::uint16_t level) {
  State.AudioLevel = level;
  const std::uint16_t volume = VolumeForLevel(level);
  SetVolume(Mixer, ComponentTypeSpeakers, volume, volume);
}

void TSpeakerControl::Reapply() {
  if (!State.SoundcardPresent || !Saved) return;
  SetMute(Mixer, ComponentTypeSpeakers, false);
  const std::uint16_t volume = VolumeForLevel(State.AudioLevel);
  SetVolume(Mixer, ComponentTypeSpeakers, volume, volume);
}

void TSpeakerControl::Restore() {
  // Before a save the saved fields hold nothing the line ever had; writing them would leave
  // the speaker at volume 0.
  if (!State.SoundcardPresent || !Saved) return;
  SetMute(Mixer, ComponentTypeSpeakers, State.SavedMute);
  SetVolume(Mixer, ComponentTypeSpeakers, State.SavedVolumeLeft, State.SavedVolumeRight);
}

}  // namespace varnel
