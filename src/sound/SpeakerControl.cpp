#include "sound/SpeakerControl.h"

#include <algorithm>

#include "sound/SoundcardUnit.h"

namespace varnel {

std::uint16_t VolumeForLevel(std::uint16_t level) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(level * 65535u / 100u, 65535u));
}

TSpeakerControl::TSpeakerControl(TBeaconState& state, IMixerBackend& mixer)
    : State(state), Mixer(mixer) {}

std::optional<std::string> TSpeakerControl::Activate() {
  if (Activated) return std::nullopt;
  Activated = true;
  if (!State.SoundcardPresent) return State.AppTitle + "\n\nNo soundcard found !";
  return TakeOver();
}

std::optional<std::string> TSpeakerControl::CardFound() {
  if (SavedState || !State.SoundcardPresent) return std::nullopt;
  Activated = true;
  return TakeOver();
}

std::optional<std::string> TSpeakerControl::TakeOver() {
  if (!HasMute(Mixer, ComponentTypeSpeakers)) {
    State.SoundcardPresent = false;
    return State.AppTitle + "\n\nNo speaker output found !";
  }
  GetVolume(Mixer, ComponentTypeSpeakers, State.SavedVolumeLeft, State.SavedVolumeRight);
  GetMute(Mixer, ComponentTypeSpeakers, State.SavedMute);
  SavedState = true;
  Apply();
  return std::nullopt;
}

void TSpeakerControl::Apply() {
  Generation = Mixer.Generation();
  SetMute(Mixer, ComponentTypeSpeakers, false);
  const std::uint16_t volume = VolumeForLevel(State.AudioLevel);
  SetVolume(Mixer, ComponentTypeSpeakers, volume, volume);
}

void TSpeakerControl::LevelChanged(std::uint16_t level) {
  State.AudioLevel = level;
  const std::uint16_t volume = VolumeForLevel(level);
  SetVolume(Mixer, ComponentTypeSpeakers, volume, volume);
  // The call may have found the mixer gone and opened it again; then the mute goes back too.
  if (SavedState && Mixer.Generation() != Generation) Apply();
}

void TSpeakerControl::Reapply() {
  if (!State.SoundcardPresent || !SavedState) return;
  Apply();
}

void TSpeakerControl::Refresh() {
  if (!SavedState || !State.SoundcardPresent) return;
  bool muted = false;
  GetMute(Mixer, ComponentTypeSpeakers, muted);  // finds a mixer that went away
  if (Mixer.Generation() != Generation) Apply();
}

bool TSpeakerControl::Restore() {
  // Before a save the saved fields hold nothing the line ever had; writing them would leave
  // the speaker at volume 0.
  if (!State.SoundcardPresent || !SavedState) return true;
  SetMute(Mixer, ComponentTypeSpeakers, State.SavedMute);
  SetVolume(Mixer, ComponentTypeSpeakers, State.SavedVolumeLeft, State.SavedVolumeRight);
  return Mixer.Answering();
}

}  // namespace varnel
