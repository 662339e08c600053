#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

// How a slot keys its message in the QRSS section.
enum class TKeyingMode : std::uint8_t {
  Cw,     // on-off
  FskCw,  // the tone sounds through the message; key-down units at Frequency + Shift
  Dfcw,   // every element one unit long; dots at Frequency, dashes at Frequency + Shift
};

// Element strings of the QRSS keying modes. Their alphabet extends the Morse one: "0" no tone,
// "1" a tone on the slot's frequency, "2" a tone on the frequency + shift. Every unit is
// repeated `repeat` times, as MorseCode does.
//   CW      MorseCode's string: a dot "10", a dash "1110", each character closed by "00", the
//           space "00" (so one space between words gives a gap of 5 units).
//   FSK-CW  the CW timing with every unit sounding: key-down units "2", key-up units "1";
//           the space "11".
//   DFCW    every element one unit: a dot "10", a dash "20", each character closed by "00"
//           (one unit between elements, three between characters); the space "0000", so one
//           space between words gives the gap of 7 units that DFCW readers expect.
// A character without a Morse entry, or a repeat of 0, gives the empty string.
std::string ModeMorseCode(char c, std::uint16_t repeat, TKeyingMode mode);

// Units of a whole text in the mode, at one character per unit; unknown characters add
// nothing. CW and FSK-CW take MorseUnits's count; DFCW is shorter wherever a text has dashes.
// The count does not wrap: the identification is judged with it too.
std::uint64_t ModeMorseUnits(std::string_view text, TKeyingMode mode);

// ModeMorseUnits as a 16-bit number, as a message slot's length is counted.
std::uint16_t ModeMorseLength(std::string_view text, TKeyingMode mode);

// "CW", "FSK-CW" or "DFCW", as the window's menu and varnel-cli name them.
const char* KeyingModeName(TKeyingMode mode);

}  // namespace varnel
