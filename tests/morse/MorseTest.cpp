#include <gtest/gtest.h>

#include <cfenv>
#include <map>
#include <string>

#include "morse/Morse.h"

namespace varnel {
namespace {

// The element strings every beacon in the field decodes; the encoder builds them from dots and
// dashes, so this table checks the construction rule entry by entry.
const std::map<char, std::string> ExpectedElements = {
    {' ', "00"},
    {'A', "10111000"},
    {'B', "111010101000"},
    {'C', "11101011101000"},
    {'D', "1110101000"},
    {'E', "1000"},
    {'F', "101011101000"},
    {'G', "111011101000"},
    {'H', "1010101000"},
    {'I', "101000"},
    {'J', "1011101110111000"},
    {'K', "111010111000"},
    {'L', "101110101000"},
    {'M', "1110111000"},
    {'N', "11101000"},
    {'O', "11101110111000"},
    {'P', "10111011101000"},
    {'Q', "1110111010111000"},
    {'R', "1011101000"},
    {'S', "10101000"},
    {'T', "111000"},
    {'U', "1010111000"},
    {'V', "101010111000"},
    {'W', "101110111000"},
    {'X', "11101010111000"},
    {'Y', "1110101110111000"},
    {'Z', "11101110101000"},
    {'0', "1110111011101110111000"},
    {'1', "10111011101110111000"},
    {'2', "101011101110111000"},
    {'3', "1010101110111000"},
    {'4', "10101010111000"},
    {'5', "101010101000"},
    {'6', "11101010101000"},
    {'7', "1110111010101000"},
    {'8', "111011101110101000"},
    {'9', "11101110111011101000"},
    {'.', "10111010111010111000"},
    {'/', "1110101011101000"},
    {'?', "101011101110101000"},
    {'@', "1011101011101000"},
    {'$', "101010111010111000"},
    {'%', "1110101010111010111000"},
    {'*', "111010111010111000"},
};

TEST(MorseCode, EveryCharacterOfTheTableAndNothingElse) {
  ASSERT_EQ(ExpectedElements.size(), 44u);
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    SCOPED_TRACE("character code " + std::to_string(code));
    const auto it = ExpectedElements.find(c);
    const std::string expected = it == ExpectedElements.end() ? "" : it->second;
    EXPECT_EQ(MorseCode(c, 1), expected);
    EXPECT_EQ(MorseLength(std::string(1, c)), expected.size());
  }
}

TEST(MorseCode, RepeatStretchesEveryUnit) {
  struct Case {
    char c;
    std::uint16_t repeat;
    std::string expected;
  };
  const Case cases[] = {
      {'E', 1, "1000"},
      {'E', 3, "111000000000"},
      {'A', 2, "1100111111000000"},
      {' ', 5, "0000000000"},
      {'E', 0, ""},
      {'a', 3, ""},
      {',', 1, ""},
      {'+', 1, ""},
      {'\xC9', 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("character ") + c.c + " repeat " + std::to_string(c.repeat));
    EXPECT_EQ(MorseCode(c.c, c.repeat), c.expected);
  }
}

TEST(MorseLength, CountsUnitsOfWholeTexts) {
  const std::pair<std::string, std::uint16_t> cases[] = {
      {"", 0},      {"SOS", 30},    {"E E", 10}, {"VVV", 36},
      {"TEST", 24}, {"PARIS ", 48}, {"test", 0}, {"E,E", 8},
  };
  for (const auto& [text, units] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(MorseLength(text), units);
  }
}

TEST(CwIdLength, RoundsInExtendedPrecision) {
  struct Case {
    std::uint16_t units;
    std::uint16_t wpm;
    std::uint16_t seconds;
  };
  // At 8 WPM the exact halves land where extended precision puts them: 190, 350 and 390 units
  // lie just above the half; the others go to the even neighbour.
  const Case cases[] = {
      {24, 8, 4},   {24, 10, 3},  {24, 12, 2},  {24, 15, 2}, {24, 20, 1}, {24, 25, 1},
      {170, 8, 26}, {190, 8, 29}, {210, 8, 32}, {10, 8, 2},  {30, 8, 4},  {350, 8, 53},
      {390, 8, 59}, {50, 8, 8},   {550, 8, 82}, {0, 25, 0},
  };
  for (const Case& c : cases) {
    // Units made of E (4) plus spaces (2), enough to reach every even count.
    std::string text(c.units / 4, 'E');
    if (c.units % 4) text += ' ';
    ASSERT_EQ(MorseLength(text), c.units);
    SCOPED_TRACE(std::to_string(c.units) + " units at " + std::to_string(c.wpm) + " WPM");
    EXPECT_EQ(CwIdLengthFor(text, c.wpm), c.seconds);
  }
}

TEST(CwIdLength, TextWithoutMorseIsZero) {
  EXPECT_EQ(CwIdLengthFor("", 8), 0);
  EXPECT_EQ(CwIdLengthFor("+,!", 8), 0);
}

// The identification from a settings file has no length limit: its units pass 16 bits (a
// zero is 22 units), and its seconds may too, where the 16-bit field stays at its top. A speed
// of 0 ("SP 0" before validation) gives 0 and never divides.
TEST(CwIdLength, LongTextsAndASpeedOf0) {
  const struct {
    std::size_t Zeros;
    std::uint16_t Wpm;
    std::uint64_t Seconds;
    std::uint16_t Stored;
  } cases[] = {
      {3000, 8, 9900, 9900},      // 66000 units
      {30000, 8, 99000, 65535},   // 660000 units
      {30000, 25, 31680, 31680},  // the same text faster
      {3000, 0, 0, 0},
  };
  ::feenableexcept(FE_DIVBYZERO);  // a division by zero stops the test here
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Zeros) + " zeros at " + std::to_string(c.Wpm) + " WPM");
    const std::string text(c.Zeros, '0');
    EXPECT_EQ(MorseUnits(text), 22 * c.Zeros);
    EXPECT_EQ(CwIdSeconds(text, c.Wpm), c.Seconds);
    EXPECT_EQ(CwIdLengthFor(text, c.Wpm), c.Stored);
  }
  EXPECT_EQ(CwIdUnitSeconds(0), 0);
  ::fedisableexcept(FE_DIVBYZERO);
}

}  // namespace
}  // namespace varnel
