#include "playback/MixerCard.h"

#include <array>
#include <string_view>

namespace varnel {

std::string MixerCardForPcm(const std::string& pcm) {
  // Devices that reach one card's hardware, named by the card and perhaps a device number.
  constexpr std::array<std::string_view, 6> cardDevices = {
      "hw:", "plughw:", "sysdefault:", "front:", "dmix:", "iec958:"};
  const std::string_view name = pcm;
  for (const std::string_view prefix : cardDevices) {
    if (!name.starts_with(prefix)) continue;
    // "1,0", "CARD=USB,DEV=0": the card is what comes before the first comma.
    std::string_view card = name.substr(prefix.size());
    card = card.substr(0, card.find(','));
    if (card.empty()) break;
    return "hw:" + std::string(card);
  }
  return pcm;
}

}  // namespace varnel
