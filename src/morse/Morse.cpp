#include "morse/Morse.h"

#include <array>

#include "base/Rounding.h"

namespace varnel {

namespace {

struct TMorseEntry {
  char Character;
  const char* Signs;  // dots and dashes
};

// The four last entries are procedural signs sent run together: @ AR, $ SK, % BK, * KA.
constexpr TMorseEntry MorseTable[] = {
    {'A', ".-"},     {'B', "-..."},    {'C', "-.-."},  {'D', "-.."},    {'E', "."},
    {'F', "..-."},   {'G', "--."},     {'H', "...."},  {'I', ".."},     {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},    {'M', "--"},    {'N', "-."},     {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},    {'R', ".-."},   {'S', "..."},    {'T', "-"},
    {'U', "..-"},    {'V', "...-"},    {'W', ".--"},   {'X', "-..-"},   {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"},   {'1', ".----"}, {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},   {'6', "-...."}, {'7', "--..."},  {'8', "---.."},
    {'9', "----."},  {'.', ".-.-.-"},  {'/', "-..-."}, {'?', "..--.."}, {'@', ".-.-."},
    {'$', "...-.-"}, {'%', "-...-.-"}, {'*', "-.-.-"},
};

// Element strings at one unit per character, indexed by the 8-bit character code: a dot is
// "10", a dash "1110", and every character ends with "00"; the space is "00" alone.
std::array<std::string, 256> BuildElementTable() {
  std::array<std::string, 256> table;
  table[static_cast<unsigned char>(' ')] = "00";
  for (const TMorseEntry& entry : MorseTable) {
    std::string bits;
    for (const char* sign = entry.Signs; *sign; ++sign) bits += *sign == '.' ? "10" : "1110";
    table[static_cast<unsigned char>(entry.Character)] = bits + "00";
  }
  return table;
}

const std::string& Elements(char c) {
  static const std::array<std::string, 256> table = BuildElementTable();
  return table[static_cast<unsigned char>(c)];
}

}  // namespace

std::string MorseCode(char c, std::uint16_t repeat) {
  std::string result;
  const std::string& elements = Elements(c);
  result.reserve(elements.size() * repeat);
  for (char unit : elements) result.append(repeat, unit);
  return result;
}

std::uint64_t MorseUnits(std::string_view text) {
  std::uint64_t units = 0;
  for (char c : text) units += Elements(c).size();
  return units;
}

std::uint16_t MorseLength(std::string_view text) {
  return static_cast<std::uint16_t>(MorseUnits(text));
}

std::uint64_t CwIdSeconds(std::string_view text, std::uint16_t wpm) {
  if (wpm == 0) return 0;
  // Product first, then the quotient, each rounded in the 64-bit significand.
  const long double product = static_cast<long double>(MorseUnits(text)) * 1.2L;
  const long double seconds = product / static_cast<long double>(wpm);
  return static_cast<std::uint64_t>(RoundHalfEven(seconds));
}

std::uint16_t CwIdLengthFor(std::string_view text, std::uint16_t wpm) {
  const std::uint64_t seconds = CwIdSeconds(text, wpm);
  return seconds > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(seconds);
}

double CwIdUnitSeconds(std::uint16_t wpm) {
  if (wpm == 0) return 0;
  return static_cast<double>(1.2L / static_cast<long double>(wpm));
}

}  // namespace varnel
