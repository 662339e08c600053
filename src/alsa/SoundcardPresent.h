#pragma once

#include <string>

namespace varnel {

// True when the ALSA playback device (the default one unless named) can be opened: there is a
// sound card (or a sound server behind the device) to play on. A device that does not answer
// within half a second (a hung sound server) counts as none.
bool SoundcardPresent(const std::string& device = "default");

}  // namespace varnel
