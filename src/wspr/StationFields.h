#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// The station's callsign, locator and power as the weak-signal modes (WSPR and FST4W) take
// them from the WC, WL and WP lines, before each packs them its own way.

inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetterChar(char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAlnumChar(char c) { return IsDigitChar(c) || IsLetterChar(c); }

// The text with its letters a..z in capitals, as receivers show callsigns and locators.
std::string Capitals(std::string_view text);

// A Maidenhead locator of 4 characters ("FN42": fields A..R, squares 0..9) or 6 ("FN42AX":
// subsquares A..X), in capitals.
bool IsLocator(std::string_view locator);

// A power both modes can say: 0 to 60 dBm ending in 0, 3 or 7.
bool IsPowerDbm(int powerDbm);

// The power of a WP line in dBm ("37"), read as every number of the settings file is; nothing
// when it is no whole number.
std::optional<int> PowerDbmOf(std::string_view text);

// A callsign with one stroke split at it: the part before and the part after, neither empty.
struct TStrokeParts {
  std::string_view Before;
  std::string_view After;
};
std::optional<TStrokeParts> SplitAtStroke(std::string_view call);

}  // namespace varnel
