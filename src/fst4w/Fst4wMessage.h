#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// One FST4W message, as the FST4W of WSJT-X sends a station: a callsign with a 4-character
// locator and power ("K1ABC FN42 37"), or a callsign with a prefix or suffix and power
// ("PJ4/K1ABC 37"). FST4W has no pair of messages: a 6-character locator goes out as its first
// four characters, and a callsign with a prefix or suffix goes out without one.
struct TFst4wMessage {
  bool Compound = false;
  std::string Call;     // in capitals: "K1ABC", "PJ4/K1ABC"
  std::string Locator;  // 4 characters; none with a compound callsign
  int PowerDbm = 0;     // 0..60, ending in 0, 3 or 7
  // What of the station the message leaves out, for the operator, or empty:
  // The locator "FN42AX" goes out as "FN42": FST4W sends 4 characters.
  std::string LeftOut;
};

// The message that carries `call`, `locator` and `powerDbm` (letters in either case), or nothing
// with the refusal (StationRefusals.h) in `error`. A plain callsign needs a locator; with a
// prefix or suffix a locator is not needed, but one that is given must be valid.
std::optional<TFst4wMessage> Fst4wMessageFor(std::string_view call, std::string_view locator,
                                             int powerDbm, std::string& error);

// The message as receivers show it: "K1ABC FN42 37", "PJ4/K1ABC 37".
std::string Fst4wMessageText(const TFst4wMessage& message);

// The message's 50 bits, the first to send as bit 49: 28 bits of callsign, then for a plain
// message 15 of locator, 5 of power and two zeros; for a compound one 16 of prefix or suffix, 5 of
// power and a one. The message must come from Fst4wMessageFor.
std::uint64_t PackFst4wMessage(const TFst4wMessage& message);

}  // namespace varnel
