#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fst4w/Fst4wSymbols.h"

namespace varnel {

// The FST4W module from the outside: check and encode what the user gave, then render the
// transmission in the period an entry sends it in.
//
//   std::string error;
//   const auto transmission = EncodeFst4w("K1ABC", "FN42AX", 37, error);
//   if (!transmission) return error;               // "FST4W callsign "..." (line WC) ..."
//   // transmission->Text: "K1ABC FN42 37"; transmission->LeftOut: what the message leaves out
//   TFst4wSound sound{.Period = TFst4wPeriod::Fst4w300, .SampleRateCode = 11025};
//   TFst4wWave wave(transmission->Symbols, sound);  // Fst4wSynthesis.h, a block at a time
//
// A transmission starts one second into its period (Fst4wPeriod.h) and is the same message in
// every period: FST4W has no pair.
struct TFst4wTransmission {
  std::string Text;  // what receivers show: "K1ABC FN42 37", "PJ4/K1ABC 37"
  TFst4wSymbols Symbols;
  std::string LeftOut;  // what of the station the message does not carry, or empty
};

// The transmission, or nothing with the refusal (StationRefusals.h) in `error`.
std::optional<TFst4wTransmission> EncodeFst4w(std::string_view call, std::string_view locator,
                                              int powerDbm, std::string& error);

}  // namespace varnel
