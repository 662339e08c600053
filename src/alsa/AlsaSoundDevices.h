#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/SoundDevices.h"

namespace varnel {

class TDeviceThread;

// The playback devices of ALSA's configuration and the card mixers behind them.
class TAlsaSoundDevices final : public ISoundDevices {
 public:
  TAlsaSoundDevices();
  ~TAlsaSoundDevices() override;

  std::vector<TSoundDevice> PlaybackDevices() override;
  bool Present(const std::string& pcm) override;
  IMixerBackend& Mixer(const std::string& pcm) override;

  // The name of the control device behind a PCM, as Mixer attaches it; nothing when the device
  // has none.
  static std::optional<std::string> MixerName(const std::string& pcm);

 private:
  std::unique_ptr<TDeviceThread> Thread;                         // asks ALSA, within a time limit
  std::map<std::string, std::unique_ptr<IMixerBackend>> Mixers;  // by control device name
  std::unique_ptr<IMixerBackend> NoMixer;
};

}  // namespace varnel
