#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

// Element string of one character, every unit repeated `repeat` times ("1" tone on, "0" off).
// A character without a Morse entry, or a repeat of 0, gives the empty string.
std::string MorseCode(char c, std::uint16_t repeat);

// Morse units of a whole text at one character per unit; unknown characters add nothing.
std::uint16_t MorseLength(std::string_view text);

// Whole seconds of the fast CW identification: units x 1.2 / wpm, rounded half to even.
// Worked in x87 extended precision so that the 8 WPM halves fall as the beacon always had them.
std::uint16_t CwIdLengthFor(std::string_view text, std::uint16_t wpm);

// Seconds of one identification unit at `wpm`, worked in extended precision.
double CwIdUnitSeconds(std::uint16_t wpm);

}  // namespace varnel
