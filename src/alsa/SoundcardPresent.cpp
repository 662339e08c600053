#include "alsa/SoundcardPresent.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "alsa/AlsaMessages.h"
#include "alsa/DeviceThread.h"

namespace varnel {

namespace {

// A sound server that hangs makes the open wait for good; the probe says no after this long.
constexpr std::chrono::milliseconds ProbeLimit(500);

}  // namespace

bool SoundcardPresent(const std::string& device) {
  SilenceAlsaMessages();
  auto present = std::make_shared<std::atomic<bool>>(false);
  TDeviceThread thread;
  const bool answered = thread.Run(
      [present, device] {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
          return;
        snd_pcm_close(pcm);
        *present = true;
      },
      ProbeLimit);
  return answered && *present;
}

}  // namespace varnel
