#pragma once

#include <string>

namespace varnel {

// The ALSA control device (mixer) of the card behind a playback device name: "hw:1" for
// "hw:1,0" or "plughw:1", "hw:CARD=USB" for "plughw:CARD=USB,DEV=0" or "sysdefault:CARD=USB";
// any other name (default, a pulse device defined in the configuration) names its own control
// device, as the configuration defines one beside each such device.
std::string MixerCardForPcm(const std::string& pcm);

}  // namespace varnel
