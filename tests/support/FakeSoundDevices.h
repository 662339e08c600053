#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sound/SoundDevices.h"
#include "support/FakeMixer.h"

namespace varnel {

// The sound devices as a test sets them up: "default" with the mixer and presence the test
// owns, further devices each with a fake mixer of its own, and devices named but gone.
struct TFakeSoundDevices : ISoundDevices {
  TFakeSoundDevices(TFakeMixer& defaultMixer, bool& defaultPresent)
      : DefaultMixer(defaultMixer), DefaultPresent(defaultPresent) {}

  TFakeMixer& DefaultMixer;
  bool& DefaultPresent;
  std::map<std::string, TFakeMixer> Others;  // present, with their mixers
  std::vector<TSoundDevice> Listed{{"default", "Default ALSA Output"}};
  TFakeMixer NoMixer{TLine::None};

  // Adds a present device with a stereo line whose state the test can read.
  TFakeMixer& Add(const std::string& name, const std::string& description) {
    Listed.push_back({name, description});
    return Others.emplace(name, TFakeMixer(TLine::Stereo)).first->second;
  }

  std::vector<TSoundDevice> PlaybackDevices() override { return Listed; }
  bool Present(const std::string& pcm) override {
    return pcm == "default" ? DefaultPresent : Others.count(pcm) > 0;
  }
  IMixerBackend& Mixer(const std::string& pcm) override {
    if (pcm == "default") return DefaultMixer;
    const auto other = Others.find(pcm);
    return other == Others.end() ? NoMixer : other->second;
  }
};

}  // namespace varnel
