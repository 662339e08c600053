#pragma once

#include <optional>
#include <string>

namespace varnel {

// The card an ALSA PCM name names, as the control device of that card ("hw:1", "hw:USB"), for
// names that carry it: "hw:1,0", "plughw:CARD=USB,DEV=0", "front:CARD=PCH,DEV=0",
// "sysdefault:CARD=USB", "plug:'hw:1'". Nothing for names that do not ("default", "rig").
std::optional<std::string> CardControlOfPcm(const std::string& pcm);

}  // namespace varnel
