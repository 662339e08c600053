#pragma once

#include <string_view>

namespace varnel {

// Every refusal of the WSPR module, worded as the program's other refusals are.
inline constexpr std::string_view WsprCallRefusal = "WSPR callsign is not valid !";
inline constexpr std::string_view WsprLocatorRefusal = "WSPR locator is not valid !";
inline constexpr std::string_view WsprPowerRefusal =
    "WSPR power must be 0 to 60 dBm ending in 0, 3 or 7 !";
// A callsign with a prefix or suffix leaves no room for a locator in its own message; the
// second message of the pair carries it, and only a 6-character one fits there.
inline constexpr std::string_view WsprCompoundLocatorRefusal =
    "WSPR needs a 6-character locator with a callsign that has a prefix or suffix !";
inline constexpr std::string_view WsprSampleRateRefusal =
    "WSPR sample rate must be 5512, 11025 or 22050 !";
inline constexpr std::string_view WsprAudioRefusal =
    "WSPR audio frequency must be 1400 to 1600 Hz !";
inline constexpr std::string_view WsprAmplitudeRefusal = "WSPR amplitude must be 0 to 32767 !";
inline constexpr std::string_view WsprEdgeRefusal = "WSPR fade must be 0 to 1000 ms !";
inline constexpr std::string_view WsprBufferRefusal =
    "WSPR buffer does not hold one transmission's samples !";

}  // namespace varnel
