#pragma once

#include <cstdint>

#include "sound/MixerBackend.h"

namespace varnel {

// The speaker-line routines. `type` is the line's component type (ComponentTypeSpeakers).

// The mixer's result code, 0 when the line and its mute control were found.
std::uint32_t GetMuteControl(IMixerBackend& mixer, std::uint32_t type, TMixerControl& control);
// The mixer's result code, 0 when the line and its volume control were found.
std::uint32_t GetVolumeControl(IMixerBackend& mixer, std::uint32_t type, TMixerControl& control);

// True when the mute control was found and set.
bool SetMute(IMixerBackend& mixer, std::uint32_t type, bool mute);
// True when the mute control was found and read; `mute` is written only then.
bool GetMute(IMixerBackend& mixer, std::uint32_t type, bool& mute);
// Both channels, or the left value alone on a line that takes only one. True when the control
// was found and the last set call succeeded.
bool SetVolume(IMixerBackend& mixer, std::uint32_t type, std::uint16_t left, std::uint16_t right);
// True when the control was found and the last read succeeded; the outputs are written only
// then. A one-channel line gives its single value as both left and right.
bool GetVolume(IMixerBackend& mixer, std::uint32_t type, std::uint16_t& left, std::uint16_t& right);
// True when GetMute succeeds.
bool HasMute(IMixerBackend& mixer, std::uint32_t type);

}  // namespace varnel
