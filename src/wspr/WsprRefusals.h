#pragma once

#include <string>
#include <string_view>

namespace varnel {

// The refusals of the WSPR module beyond the station's own (StationRefusals.h), worded as the
// program's other refusals are.

// A callsign with a prefix or suffix leaves no room for a locator in its own message; the
// second message of the pair carries it, and only a 6-character one fits there.
std::string WsprCompoundLocatorRefusal(std::string_view call, std::string_view locator);
inline constexpr std::string_view WsprSampleRateRefusal =
    "WSPR sample rate must be 5512, 11025 or 22050 !";
inline constexpr std::string_view WsprAudioRefusal =
    "WSPR audio frequency must be 1400 to 1600 Hz !";
inline constexpr std::string_view WsprAmplitudeRefusal = "WSPR amplitude must be 0 to 32767 !";
inline constexpr std::string_view WsprEdgeRefusal = "WSPR fade must be 0 to 1000 ms !";
inline constexpr std::string_view WsprBufferRefusal =
    "WSPR buffer does not hold one transmission's samples !";

}  // namespace varnel
