/*
 * Weighs the length of a Morse text against the time that a cycle leaves for it, and checks that a
 * slot's colour follows the same outcome. A helper builds texts of a chosen unit count, which lets
 * the cases sit right on and just beyond the limits. The last test is separate and covers the
 * six-digit time of day.
 */
#include <gtest/gtest.h>

#include "morse/MessageTiming.h"
#include "settings/MessageColour.h"
#include "morse/Morse.h"

namespace varnel {
namespace {

// A text of exactly `units` Morse units (E is 4, a space 2).
std::string TextOfUnits(int units) {
  // The count must be even: 162 gives 40 times E and one space, but 5 would give E and a space,
  // which is 6 units.
  std::string text(units / 4, 'E');
  if (units % 4) text += ' ';
  return text;
}

TEST(MessageTiming, OutcomesAndTheirTexts) {
  struct Case {
    int units;
    double dot;
    std::uint16_t cycle, cwId;
    std::int32_t code;
    std::string info;
  };
  // The room is cycle - cwId, and the limit L is that less 6 dots and 3 seconds. For 180, 10 and a
  // dot of 1 the room is 170 and L is 161: 160 fits with 1 to spare, 162 and 170 only cut into the
  // inter-cycle space, and 172 overflows by 2.
  const Case cases[] = {
      {160, 1, 180, 10, CodeFits, "160 seconds (1 sec. remaining)"},
      {162, 1, 180, 10, CodeInterCycle, "162 seconds (inter-cycle space only 8 sec.)"},
      {170, 1, 180, 10, CodeInterCycle, "170 seconds (inter-cycle space only 0 sec.)"},
      {172, 1, 180, 10, CodeOverflow, "172 seconds (2 sec. cycle overflow)"},
      {80, 2, 180, 10, CodeInterCycle, "160 seconds (inter-cycle space only 10 sec.)"},
      {0, 3, 180, 10, CodeFits, "0 seconds (149 sec. remaining)"},
      {0, 1, 60, 70, CodeOverflow, "0 seconds (10 sec. cycle overflow)"},
      // A long dot length eats the inter-cycle space: L = 170 - 240 - 3 < 0.
      {4, 40, 180, 10, CodeInterCycle, "160 seconds (inter-cycle space only 10 sec.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    const TMessageTiming t = MessageTiming(TextOfUnits(c.units), c.cycle, c.dot, c.cwId);
    EXPECT_EQ(t.Code, c.code);
    EXPECT_EQ(t.Info, c.info);
  }
}

TEST(MessageTiming, EqualityFitsAtTheLimit) {
  // L = 179 - 10 - 6 - 3 = 160.
  const TMessageTiming t = MessageTiming(TextOfUnits(160), 179, 1, 10);
  EXPECT_EQ(t.Code, CodeFits);
  EXPECT_EQ(t.Info, "160 seconds (0 sec. remaining)");
}

TEST(MessageTiming, IdentificationAtFractionalUnitRoundsHalfToEven) {
  // TEST at 15 WPM: d = 0.08, M = 1.92, L = 174.52.
  const TMessageTiming t = MessageTiming("TEST", 180, CwIdUnitSeconds(15), 2);
  EXPECT_EQ(t.Code, CodeFits);
  // Both numbers are rounded for display only: 1.92 shows as 2, and 174.52 - 1.92 = 172.6 shows as
  // 173.
  EXPECT_EQ(t.Info, "2 seconds (173 sec. remaining)");
}

TEST(MessageColour, DisabledIsGreyAndEnabledFollowsTheCheck) {
  TBeaconState state;
  SetDefaults(state);
  state.CwIdLength = 10;
  // This text is too long for the cycle, yet the slot is still disabled, so grey shows that the
  // disabled state is looked at before the timing.
  state.Qrss[1].Text = TextOfUnits(172);
  EXPECT_EQ(MessageColour(state, 1), state.ColourDisabled);
  state.Qrss[1].Enabled = true;
  EXPECT_EQ(MessageColour(state, 1), state.ColourOverflow);
  state.Qrss[1].Text = TextOfUnits(162);
  EXPECT_EQ(MessageColour(state, 1), state.ColourInterCycle);
  state.Qrss[1].Text = "";
  EXPECT_EQ(MessageColour(state, 1), state.ColourFits);
  state.CycleLength = 18;  // A - 6 d - 3 = -1: even the empty text no longer fits
  // The room is 18 - 10 = 8, so a length of 0 is above the limit of -1 but does not overflow.
  EXPECT_EQ(MessageColour(state, 1), state.ColourInterCycle);
}

TEST(ValidTime, AcceptsHhMmSsOfOneDay) {
  // 240000, 006000 and 000060 are each one step past the end of a field. "00:000" and "00 000"
  // have six characters, so only a check for digits can refuse them.
  const std::pair<std::string, bool> cases[] = {
      {"000000", true},   {"235959", true},  {"095959", true},  {"195959", true},
      {"240000", false},  {"006000", false}, {"000060", false}, {"00000", false},
      {"0000000", false}, {"00:000", false}, {"00 000", false}, {"", false},
      {"2a0000", false},  {"300000", false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ValidTime(text), valid);
  }
}

}  // namespace
}  // namespace varnel
