#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

// Element string of one character, every unit repeated `repeat` times ("1" tone on, "0" off).
// A character without a Morse entry, or a repeat of 0, gives the empty string.
std::string MorseCode(char c, std::uint16_t repeat);

// Morse units of a whole text at one character per unit; unknown characters add nothing.
// The identification from a settings file can be far longer than a message: this count does
// not wrap.
std::uint64_t MorseUnits(std::string_view text);

// MorseUnits as a 16-bit number, as a message slot's length is counted (at most 550 units
// for the 25 characters a message holds).
std::uint16_t MorseLength(std::string_view text);

// Whole seconds of the fast CW identification: units x 1.2 / wpm, rounded half to even; 0 at a
// speed of 0 (a settings file's "SP 0" before the speed is validated).
// Worked in x87 extended precision so that the 8 WPM halves fall as the beacon always had them.
std::uint64_t CwIdSeconds(std::string_view text, std::uint16_t wpm);

// CwIdSeconds as the 16-bit CwIdLength holds it: held at 65535, since an identification that
// long outlasts every cycle and the timing check must see it so, where the low 16 bits would
// let it pass for a short one.
std::uint16_t CwIdLengthFor(std::string_view text, std::uint16_t wpm);

// Seconds of one identification unit at `wpm`, worked in extended precision; 0 at a speed of 0.
double CwIdUnitSeconds(std::uint16_t wpm);

}  // namespace varnel
