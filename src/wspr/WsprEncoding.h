#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wspr/WsprSymbols.h"

namespace varnel {

// The WSPR module from the outside: check and encode what the user gave, then render each
// transmission.
//
//   std::string error;
//   const auto messages = EncodeWspr("PJ4/K1ABC", "FK52UD", 37, error);
//   if (!messages) return error;                     // "WSPR callsign is not valid !" ...
//   // messages->Texts: "PJ4/K1ABC 37", "<PJ4/K1ABC> FK52UD 37"; send them in turn, one per
//   // two-minute slot, starting with the first.
//   TWsprSound sound{.SampleRateCode = 11025, .AudioHz = 1500, .PeakAmplitude = 20000};
//   const auto samples = SynthesizeWspr(messages->Symbols[0], sound, error);  // WsprSynthesis.h
//
// A transmission lasts 110.6 s and starts 1 s after an even UTC minute.

// The transmissions that carry one station's callsign, locator and power: one for a plain
// callsign with a 4-character locator, two, sent in alternate slots, otherwise (see
// WsprMessagesFor). Texts[i] is what receivers show for Symbols[i].
struct TWsprMessages {
  std::vector<std::string> Texts;
  std::vector<TWsprSymbols> Symbols;
};

// The transmissions, or nothing with the refusal (WsprRefusals.h) in `error`.
std::optional<TWsprMessages> EncodeWspr(std::string_view call, std::string_view locator,
                                        int powerDbm, std::string& error);

}  // namespace varnel
