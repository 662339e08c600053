#include "playback/AlsaSoundDevices.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "playback/AlsaMessages.h"
#include "playback/AlsaMixerBackend.h"
#include "playback/PcmName.h"

namespace varnel {

namespace {

// ALSA's PulseAudio plugin waits without a limit on a sound server that hangs; a question that
// reaches the server is asked on a thread of its own and given up after this long.
constexpr auto AnswerLimit = std::chrono::seconds(3);

// The answer of `work`, or `fallback` when it has not come within the limit. The work runs on a
// thread that may outlive the call, so it must own everything it uses.
template <typename T>
T WithinLimit(std::function<T()> work, T fallback) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  std::thread([promise, work = std::move(work)] { promise->set_value(work()); }).detach();
  if (answer.wait_for(AnswerLimit) != std::future_status::ready) return fallback;
  return answer.get();
}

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

AlsaSoundDevices::AlsaSoundDevices() : NoMixer(std::make_unique<TNoMixer>()) {
  SilenceAlsaMessages();
}

AlsaSoundDevices::~AlsaSoundDevices() = default;

std::vector<TSoundDevice> AlsaSoundDevices::PlaybackDevices() {
  std::vector<TSoundDevice> devices = WithinLimit<std::vector<TSoundDevice>>(HintedDevices, {});
  const auto defaultDevice = std::find_if(
      devices.begin(), devices.end(), [](const TSoundDevice& d) { return d.Name == "default"; });
  if (defaultDevice == devices.end()) {
    devices.insert(devices.begin(), {"default", "The system's default device"});
  } else {
    std::rotate(devices.begin(), defaultDevice, defaultDevice + 1);
  }
  return devices;
}

bool AlsaSoundDevices::Present(const std::string& pcm) {
  // A device whose server does not answer is no device to play on.
  return WithinLimit<bool>([pcm] { return PcmTakesBeaconFormat(pcm); }, false);
}

std::optional<std::string> AlsaSoundDevices::MixerName(const std::string& pcm) {
  SilenceAlsaMessages();
  return WithinLimit<std::optional<std::string>>([pcm] { return ControlBehind(pcm); },
                                                 std::nullopt);
}

IMixerBackend& AlsaSoundDevices::Mixer(const std::string& pcm) {
  const auto name = MixerName(pcm);
  if (!name) return *NoMixer;
  auto& mixer = Mixers[*name];
  if (!mixer) mixer = std::make_unique<AlsaMixerBackend>(*name);
  return *mixer;
}

}  // namespace varnel
