/*
 * Looks up a mute or volume control on the mixer line of a given component type and reads or
 * writes its value. The getters and setters find the control afresh at each call, so no handle is
 * kept that a reopened mixer could make stale, and a failed lookup ends the call before a value is
 * touched.
 */
#include "sound/SoundcardUnit.h"

#include <array>

namespace varnel {

namespace {

std::uint32_t FindControl(IMixerBackend& mixer, std::uint32_t type, std::uint32_t controlType,
                          TMixerControl& control) {
  TMixerLine line;
  if (const std::uint32_t result = mixer.GetLineInfo(type, line); result != MixerNoError)
    return result;
  return mixer.GetLineControl(line.LineId, controlType, control);
}

}  // namespace

std::uint32_t GetMuteControl(IMixerBackend& mixer, std::uint32_t type, TMixerControl& control) {
  return FindControl(mixer, type, ControlTypeMute, control);
}

std::uint32_t GetVolumeControl(IMixerBackend& mixer, std::uint32_t type, TMixerControl& control) {
  return FindControl(mixer, type, ControlTypeVolume, control);
}

bool SetMute(IMixerBackend& mixer, std::uint32_t type, bool mute) {
  TMixerControl control;
  if (GetMuteControl(mixer, type, control) != MixerNoError) return false;
  // Mute travels as one 32-bit value with all bits set for on; GetMute takes any nonzero value as
  // on.
  const std::array<std::uint32_t, 1> value{mute ? 0xFFFFFFFFu : 0u};
  return mixer.SetControlDetails(control, value) == MixerNoError;
}

bool GetMute(IMixerBackend& mixer, std::uint32_t type, bool& mute) {
  TMixerControl control;
  if (GetMuteControl(mixer, type, control) != MixerNoError) return false;
  std::array<std::uint32_t, 1> value{};
  if (mixer.GetControlDetails(control, value) != MixerNoError) return false;
  mute = value[0] != 0;
  return true;
}

bool SetVolume(IMixerBackend& mixer, std::uint32_t type, std::uint16_t left, std::uint16_t right) {
  TMixerControl control;
  if (GetVolumeControl(mixer, type, control) != MixerNoError) return false;
  const std::array<std::uint32_t, 2> values{left, right};
  if (mixer.SetControlDetails(control, values) == MixerNoError) return true;
  // A mono line takes only the one-channel form.
  return mixer.SetControlDetails(control, std::span(values).first(1)) == MixerNoError;
}

bool GetVolume(IMixerBackend& mixer, std::uint32_t type, std::uint16_t& left,
               std::uint16_t& right) {
  TMixerControl control;
  if (GetVolumeControl(mixer, type, control) != MixerNoError) return false;
  std::array<std::uint32_t, 2> values{};
  if (mixer.GetControlDetails(control, values) == MixerNoError) {
    // The casts keep the low 16 bits: 65535 passes unchanged, 65536 would give 0.
    left = static_cast<std::uint16_t>(values[0]);
    right = static_cast<std::uint16_t>(values[1]);
    return true;
  }
  // Neither output has been written yet, so a second failure leaves the caller's values alone.
  if (mixer.GetControlDetails(control, std::span(values).first(1)) != MixerNoError) return false;
  left = right = static_cast<std::uint16_t>(values[0]);
  return true;
}

// Proves the control by reading it, so one that is found but cannot be read counts as absent.
bool HasMute(IMixerBackend& mixer, std::uint32_t type) {
  bool mute = false;
  return GetMute(mixer, type, mute);
}

}  // namespace varnel
