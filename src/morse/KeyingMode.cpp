/*
 * Gives the on-air units of text in each keying mode by rewriting the plain Morse string of a
 * character. Strings and counts for DFCW come from the same helper, so a message's length agrees
 * with what is keyed.
 */
#include "morse/KeyingMode.h"

#include "morse/Morse.h"

namespace varnel {

namespace {

// The character's units at one per character, in the mode's alphabet.
std::string Units(char c, TKeyingMode mode) {
  std::string units = MorseCode(c, 1);
  switch (mode) {
    case TKeyingMode::FskCw:
      // Only the symbols change, not their number: "A" goes from "10111000" to "21222111".
      for (char& unit : units) unit = unit == '1' ? '2' : '1';
      break;
    case TKeyingMode::Dfcw: {
      if (c == ' ') return "0000";
      // Every run of "1"s in the CW units is one element: a dot (one unit) or a dash.
      std::string elements;
      // The gaps are skipped and built anew, since each element brings its own: "A", "10111000" in
      // CW, becomes "10" + "20" + "00".
      for (std::size_t at = 0; at < units.size();) {
        if (units[at] == '0') {
          ++at;
          continue;
        }
        std::size_t end = at;
        while (end < units.size() && units[end] == '1') ++end;
        elements += end - at == 1 ? "10" : "20";
        at = end;
      }
      // An unknown character must stay empty; a closing "00" would add units to the count.
      return elements.empty() ? elements : elements + "00";
    }
    case TKeyingMode::Cw:
      break;
  }
  return units;
}

}  // namespace

std::string ModeMorseCode(char c, std::uint16_t repeat, TKeyingMode mode) {
  if (mode == TKeyingMode::Cw) return MorseCode(c, repeat);
  const std::string units = Units(c, mode);
  std::string result;
  result.reserve(units.size() * repeat);
  for (char unit : units) result.append(repeat, unit);
  return result;
}

std::uint64_t ModeMorseUnits(std::string_view text, TKeyingMode mode) {
  // FSK-CW has as many units as CW, so only DFCW needs its own count.
  if (mode != TKeyingMode::Dfcw) return MorseUnits(text);
  std::uint64_t units = 0;
  for (char c : text) units += Units(c, mode).size();
  return units;
}

std::uint16_t ModeMorseLength(std::string_view text, TKeyingMode mode) {
  return static_cast<std::uint16_t>(ModeMorseUnits(text, mode));
}

const char* KeyingModeName(TKeyingMode mode) {
  switch (mode) {
    case TKeyingMode::FskCw:
      return "FSK-CW";
    case TKeyingMode::Dfcw:
      return "DFCW";
    case TKeyingMode::Cw:
      break;
  }
  return "CW";
}

}  // namespace varnel
