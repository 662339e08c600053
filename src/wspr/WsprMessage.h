#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// The three kinds of WSPR message, by what their 50 bits carry.
enum class TWsprMessageType {
  Plain = 1,     // callsign, 4-character locator, power
  Compound = 2,  // callsign with a prefix or suffix, power
  Hashed = 3,    // hash of the callsign, 6-character locator, power
};

// One message, its fields checked and in capitals.
struct TWsprMessage {
  TWsprMessageType Type = TWsprMessageType::Plain;
  std::string Call;     // "K1ABC", "PJ4/K1ABC"; the full callsign also in a hashed message
  std::string Locator;  // 4 characters in a plain message, 6 in a hashed one, empty otherwise
  int PowerDbm = 0;     // 0..60, ending in 0, 3 or 7
};

// The messages that carry `call`, `locator` and `powerDbm` (letters in either case), in the
// order of their transmissions, or nothing with the refusal in `error`:
//   a plain callsign with a 4-character locator: one plain message;
//   a plain callsign with a 6-character locator: a plain message with the locator's first 4
//     characters, then a hashed one;
//   a callsign with a prefix (1 to 3 letters or digits, "PJ4/K1ABC") or suffix (one letter or
//     digit, or a number 10 to 99: "K1ABC/P", "K1ABC/12") with a 6-character locator: a
//     compound message, then a hashed one.
std::optional<std::vector<TWsprMessage>> WsprMessagesFor(std::string_view call,
                                                         std::string_view locator, int powerDbm,
                                                         std::string& error);

// The message as receivers show it: "K1ABC FN42 37", "PJ4/K1ABC 37", "<PJ4/K1ABC> FK52UD 37".
std::string WsprMessageText(const TWsprMessage& message);

// The message's 50 bits, the first to send as bit 49: 28 bits of callsign, then 22 of
// locator (or prefix or suffix, or hash) and power. The message must come from
// WsprMessagesFor.
std::uint64_t PackWsprMessage(const TWsprMessage& message);

}  // namespace varnel
