/*
 * Turns a station into its transmissions: WsprMessagesFor checks the fields and sets the order,
 * then each message is worded, packed and made into symbols.
 */
#include "wspr/WsprEncoding.h"

#include "wspr/WsprMessage.h"

namespace varnel {

std::optional<TWsprMessages> EncodeWspr(std::string_view call, std::string_view locator,
                                        int powerDbm, std::string& error) {
  const auto messages = WsprMessagesFor(call, locator, powerDbm, error);
  if (!messages) return std::nullopt;
  TWsprMessages result;
  for (const TWsprMessage& message : *messages) {
    // Text and symbols are added together, which keeps their indexes matched.
    result.Texts.push_back(WsprMessageText(message));
    result.Symbols.push_back(WsprChannelSymbols(PackWsprMessage(message)));
  }
  return result;
}

}  // namespace varnel
