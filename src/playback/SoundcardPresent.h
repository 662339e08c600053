#pragma once

namespace varnel {

// True when ALSA's default playback device can be opened: there is a sound card (or a sound
// server behind the default device) to play on.
bool SoundcardPresent();

}  // namespace varnel
