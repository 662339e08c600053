#pragma once

#include <string>
#include <vector>

#include "sound/MixerBackend.h"

namespace varnel {

// A playback device as ALSA names it, with the words it describes it in ("aplay -L").
struct TSoundDevice {
  std::string Name;         // the PCM name: "default", "hw:CARD=USB,DEV=0", "rig", ...
  std::string Description;  // may be empty
};

// The sound devices the beacon can play on, and the mixer behind each.
class ISoundDevices {
 public:
  virtual ~ISoundDevices() = default;
  // The playback devices ALSA names, "default" first.
  virtual std::vector<TSoundDevice> PlaybackDevices() = 0;
  // True when the device is there to play on (a device busy with another program is there).
  virtual bool Present(const std::string& pcm) = 0;
  // The mixer whose speaker line belongs to the device: its card's for a device on a card, the
  // control device of the same name where ALSA's configuration defines one (as for a sound
  // server's sink), and a mixer without any line when the device has none, never another
  // card's. It lives as long as this object.
  virtual IMixerBackend& Mixer(const std::string& pcm) = 0;
};

}  // namespace varnel
