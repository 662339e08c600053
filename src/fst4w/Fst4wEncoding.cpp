/*
 * Checks a station's callsign, locator and power before packing, which relies on that check, then
 * bundles the message's text, its tones and what it leaves out.
 */
#include "fst4w/Fst4wEncoding.h"

#include "fst4w/Fst4wMessage.h"

namespace varnel {

std::optional<TFst4wTransmission> EncodeFst4w(std::string_view call, std::string_view locator,
                                              int powerDbm, std::string& error) {
  const auto message = Fst4wMessageFor(call, locator, powerDbm, error);
  if (!message) return std::nullopt;
  return TFst4wTransmission{Fst4wMessageText(*message),
                            Fst4wChannelSymbols(PackFst4wMessage(*message)), message->LeftOut};
}

}  // namespace varnel
