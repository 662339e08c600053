#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/BeaconState.h"
#include "wspr/WsprEncoding.h"
#include "wspr/WsprSynthesis.h"

namespace varnel {

// A WSPR tone as loud as a QRSS slot at 0 dB, so that one drive level suits both.
inline constexpr double WsprPeakAmplitude = 8000;

// What the beacon's settings send as WSPR: the messages of its callsign, locator and power
// (one, or a pair sent in turn) and how they sound (the settings' sample rate and WSPR audio
// frequency).
struct TWsprStation {
  TWsprMessages Messages;
  TWsprSound Sound;
};

// The station, or nothing with the refusal in `error` (StationRefusals.h, WsprRefusals.h): a
// callsign missing or not valid, a locator missing or not valid, a power missing, not a number
// or not one WSPR can say, a sound that cannot be rendered.
std::optional<TWsprStation> WsprStationOf(const TBeaconState& state, std::string& error);

// True when the settings say anything about WSPR: a callsign or locator, or a WSPR entry.
bool UsesWspr(const TBeaconState& state);

}  // namespace varnel
