#include "alsa/AlsaSoundDevices.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "alsa/AlsaMessages.h"
#include "alsa/AlsaMixerBackend.h"
#include "alsa/DeviceThread.h"
#include "sound/PcmName.h"

namespace varnel {

namespace {

// ALSA's PulseAudio plugin waits without a limit on a sound server that hangs: the questions
// that reach the server run on a thread of their own and are given up after these limits.
constexpr std::chrono::milliseconds PresentLimit(500);
constexpr std::chrono::milliseconds ListLimit(2000);

// A device without a mixer: there is no speaker line to find on it.
class TNoMixer final : public IMixerBackend {
 public:
  std::uint32_t GetLineInfo(std::uint32_t, TMixerLine&) override { return MixerNoDevice; }
  std::uint32_t GetLineControl(std::uint32_t, std::uint32_t, TMixerControl&) override {
    return MixerNoDevice;
  }
  std::uint32_t GetControlDetails(const TMixerControl&, std::span<std::uint32_t>) override {
    return MixerNoDevice;
  }
  std::uint32_t SetControlDetails(const TMixerControl&, std::span<const std::uint32_t>) override {
    return MixerNoDevice;
  }
};

std::string Hint(void* hint, const char* id) {
  char* value = snd_device_name_get_hint(hint, id);
  std::string text = value ? value : "";
  std::free(value);
  return text;
}

bool ControlOpens(const std::string& name) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, name.c_str(), SND_CTL_NONBLOCK) < 0) return false;
  snd_ctl_close(ctl);
  return true;
}

// The card a PCM plays on, asked of the device itself: for a plug or a mix over a card.
std::optional<int> CardOfOpenPcm(const std::string& pcm) {
  snd_pcm_t* handle = nullptr;
  if (snd_pcm_open(&handle, pcm.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return std::nullopt;
  snd_pcm_info_t* info = nullptr;
  snd_pcm_info_alloca(&info);
  int card = -1;
  if (snd_pcm_info(handle, info) == 0) card = snd_pcm_info_get_card(info);
  snd_pcm_close(handle);
  if (card < 0) return std::nullopt;
  return card;
}

// The devices ALSA's configuration gives hints for, as "aplay -L" lists them.
std::vector<TSoundDevice> HintedDevices() {
  std::vector<TSoundDevice> devices;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return devices;
  for (void** hint = hints; *hint; ++hint) {
    const std::string io = Hint(*hint, "IOID");
    if (!io.empty() && io != "Output") continue;  // capture only
    TSoundDevice device{Hint(*hint, "NAME"), Hint(*hint, "DESC")};
    std::replace(device.Description.begin(), device.Description.end(), '\n', ' ');
    if (!device.Name.empty()) devices.push_back(device);
  }
  snd_device_name_free_hint(hints);
  return devices;
}

bool PcmTakesBeaconFormat(const std::string& pcm) {
  snd_pcm_t* handle = nullptr;
  const int err = snd_pcm_open(&handle, pcm.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err == -EBUSY) return true;  // another program plays on it
  if (err < 0) return false;
  // A sound server's device opens without its sink; the format is where a missing sink shows.
  const bool takes = snd_pcm_set_params(handle, SND_PCM_FORMAT_S16_LE,
                                        SND_PCM_ACCESS_RW_INTERLEAVED, 1, 11025, 1, 200000) == 0;
  snd_pcm_close(handle);
  return takes;
}

std::optional<std::string> ControlBehind(const std::string& pcm) {
  if (auto card = CardControlOfPcm(pcm)) return card;
  if (ControlOpens(pcm)) return pcm;
  if (const auto card = CardOfOpenPcm(pcm)) return "hw:" + std::to_string(*card);
  return std::nullopt;
}

}  // namespace

TAlsaSoundDevices::TAlsaSoundDevices()
    : Thread(std::make_unique<TDeviceThread>()), NoMixer(std::make_unique<TNoMixer>()) {
  SilenceAlsaMessages();
}

TAlsaSoundDevices::~TAlsaSoundDevices() = default;

std::vector<TSoundDevice> TAlsaSoundDevices::PlaybackDevices() {
  auto hinted = std::make_shared<std::vector<TSoundDevice>>();
  std::vector<TSoundDevice> devices;
  if (Thread->Run([hinted] { *hinted = HintedDevices(); }, ListLimit)) devices = *hinted;
  const auto defaultDevice = std::find_if(
      devices.begin(), devices.end(), [](const TSoundDevice& d) { return d.Name == "default"; });
  if (defaultDevice == devices.end()) {
    devices.insert(devices.begin(), {"default", "The system's default device"});
  } else {
    std::rotate(devices.begin(), defaultDevice, defaultDevice + 1);
  }
  return devices;
}

bool TAlsaSoundDevices::Present(const std::string& pcm) {
  // A device whose server does not answer is no device to play on.
  auto present = std::make_shared<bool>(false);
  return Thread->Run([present, pcm] { *present = PcmTakesBeaconFormat(pcm); }, PresentLimit) &&
         *present;
}

std::optional<std::string> TAlsaSoundDevices::MixerName(const std::string& pcm) {
  SilenceAlsaMessages();
  TDeviceThread thread;
  auto name = std::make_shared<std::optional<std::string>>();
  if (!thread.Run([name, pcm] { *name = ControlBehind(pcm); }, ListLimit)) return std::nullopt;
  return *name;
}

IMixerBackend& TAlsaSoundDevices::Mixer(const std::string& pcm) {
  const auto name = MixerName(pcm);
  if (!name) return *NoMixer;
  auto& mixer = Mixers[*name];
  if (!mixer) mixer = std::make_unique<TAlsaMixerBackend>(*name);
  return *mixer;
}

}  // namespace varnel
