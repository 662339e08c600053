#pragma once

#include <optional>
#include <string>

#include "fst4w/Fst4wEncoding.h"
#include "fst4w/Fst4wSynthesis.h"
#include "settings/BeaconState.h"

namespace varnel {

// An FST4W tone as loud as WSPR's and a QRSS slot's at 0 dB, so that one drive level suits all.
inline constexpr double Fst4wPeakAmplitude = 8000;

// What the beacon's settings send as FST4W: the message of the station lines (WC, WL, WP) and
// how it sounds (the settings' sample rate, the audio frequency of WA). The sound's period is
// FST4W-120 until the entry that sends it sets its own.
struct TFst4wStation {
  TFst4wTransmission Transmission;
  TFst4wSound Sound;
};

// The station, or nothing with the refusal in `error`, as WsprStationOf refuses a station, in
// FST4W's words.
std::optional<TFst4wStation> Fst4wStationOf(const TBeaconState& state, std::string& error);

}  // namespace varnel
