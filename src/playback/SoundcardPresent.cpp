/*
 * Probes a playback device by opening and closing it; non-blocking mode makes a busy device fail
 * instead of waiting.
 */
#include "playback/SoundcardPresent.h"

#include <alsa/asoundlib.h>

#include "playback/AlsaMessages.h"

namespace varnel {

bool SoundcardPresent(const std::string& device) {
  SilenceAlsaMessages();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  snd_pcm_close(pcm);
  return true;
}

}  // namespace varnel
