#include <gtest/gtest.h>

#include "morse/KeyingMode.h"
#include "morse/MessageTiming.h"
#include "settings/MessageColour.h"
#include "morse/Morse.h"

namespace varnel {
namespace {

TEST(KeyingMode, ElementStringsOfEachMode) {
  const struct {
    char C;
    std::uint16_t Repeat;
    const char *Cw, *FskCw, *Dfcw;
  } cases[] = {
      {'A', 1, "10111000", "21222111", "102000"},
      {'N', 1, "11101000", "22212111", "201000"},
      {'E', 1, "1000", "2111", "1000"},
      {'T', 1, "111000", "222111", "2000"},
      {'A', 2, "1100111111000000", "2211222222111111", "110022000000"},
      // A procedural sign is one character: no letter gap inside it.
      {'@', 1, "1011101011101000", "2122212122212111", "102010201000"},
      {' ', 1, "00", "11", "0000"},
      {' ', 3, "000000", "111111", "000000000000"},
      {'a', 1, "", "", ""},
      {'E', 0, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.C) + " x" + std::to_string(c.Repeat));
    EXPECT_EQ(ModeMorseCode(c.C, c.Repeat, TKeyingMode::Cw), c.Cw);
    EXPECT_EQ(ModeMorseCode(c.C, c.Repeat, TKeyingMode::FskCw), c.FskCw);
    EXPECT_EQ(ModeMorseCode(c.C, c.Repeat, TKeyingMode::Dfcw), c.Dfcw);
  }
}

// DFCW counts one unit per element, one between elements, three after a character and a
// space of four, so that one space makes the seven-unit word gap; CW and FSK-CW count as
// MorseLength always has.
TEST(KeyingMode, UnitsOfATextInEachMode) {
  const struct {
    const char* Text;
    std::uint16_t Cw, Dfcw;
  } cases[] = {
      {"", 0, 0},       {"E", 4, 4},   {"T", 6, 4},     {"SOS", 30, 24},
      {"0", 22, 12},    {"%", 22, 16}, {"E E", 10, 12}, {"PARIS ", 48, 42},
      {"TEST", 24, 20}, {"a,+", 0, 0}, {"  ", 4, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ModeMorseLength(c.Text, TKeyingMode::Cw), c.Cw);
    EXPECT_EQ(ModeMorseLength(c.Text, TKeyingMode::FskCw), c.Cw);
    EXPECT_EQ(ModeMorseLength(c.Text, TKeyingMode::Dfcw), c.Dfcw);
    EXPECT_EQ(MorseLength(c.Text), c.Cw);
    for (TKeyingMode mode : {TKeyingMode::Cw, TKeyingMode::FskCw, TKeyingMode::Dfcw}) {
      std::string bits;
      for (char ch : std::string(c.Text)) bits += ModeMorseCode(ch, 1, mode);
      EXPECT_EQ(bits.size(), ModeMorseLength(c.Text, mode)) << KeyingModeName(mode);
    }
  }
}

// With CwIdLength 10, so that a cycle of C seconds leaves C - 10 after the identification,
// which must also hold 3 s and 6 dots of inter-cycle space: "0000" is 88 CW units and 48 DFCW
// units.
TEST(KeyingMode, TimingAndColourFollowTheSlotsMode) {
  const struct {
    TKeyingMode Mode;
    std::uint16_t DotLength, Cycle;
    const char* Info;
    TColour Colour;
  } cases[] = {
      {TKeyingMode::Cw, 2, 180, "176 seconds (6 sec. cycle overflow)", 0x7070FF},
      {TKeyingMode::FskCw, 2, 180, "176 seconds (6 sec. cycle overflow)", 0x7070FF},
      {TKeyingMode::Dfcw, 2, 180, "96 seconds (59 sec. remaining)", 0xD0FFD0},
      {TKeyingMode::Cw, 1, 180, "88 seconds (73 sec. remaining)", 0xD0FFD0},
      {TKeyingMode::Dfcw, 3, 160, "144 seconds (inter-cycle space only 6 sec.)", 0x80B0FF},
      {TKeyingMode::Dfcw, 3, 150, "144 seconds (4 sec. cycle overflow)", 0x7070FF},
  };
  TBeaconState state;
  SetDefaults(state);
  state.CwIdLength = 10;
  tQRSS& slot = state.Qrss[4];
  slot.Enabled = true;
  slot.Text = "0000";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KeyingModeName(c.Mode)) + " at " + std::to_string(c.DotLength));
    slot.Mode = c.Mode;
    slot.DotLength = c.DotLength;
    state.CycleLength = c.Cycle;
    EXPECT_EQ(MessageTiming(slot.Text, c.Cycle, c.DotLength, 10, c.Mode).Info, c.Info);
    EXPECT_EQ(MessageColour(state, 4), c.Colour);
  }
}

}  // namespace
}  // namespace varnel
