/*
 * Checks how StateChanges turns two beacon states, each given with its identification, into
 * clauses such as "cycle 180 -> 600 s". Both tests fill a state with SetDefaults, copy it, edit
 * the copy and compare the two, so the old value in each expected text is a default. The first
 * test makes one edit per pass, while the second joins several clauses into one line and also
 * makes edits that must yield no clause.
 */
#include <gtest/gtest.h>

#include "settings/StateChanges.h"

namespace varnel {
namespace {

// One edit per row, as the log says it; the identification has no field of its own.
TEST(StateChanges, EachChangedFieldIsOneClauseInTheLogsWords) {
  // The text left of each arrow comes from SetDefaults, so a changed default there needs its row
  // changed here. The lambdas capture nothing, which is what lets them convert to the plain
  // function pointer Edit.
  const struct {
    const char* Said;
    void (*Edit)(TBeaconState& state);
  } cases[] = {
      {"slot 1 frequency 800 -> 900 Hz", [](TBeaconState& s) { s.Qrss[1].Frequency = 900; }},
      {"slot 3 off -> on", [](TBeaconState& s) { s.Qrss[3].Enabled = true; }},
      {"slot 2 text \"\" -> \"CQ\"", [](TBeaconState& s) { s.Qrss[2].Text = "CQ"; }},
      {"slot 8 dot length 1 -> 6 s", [](TBeaconState& s) { s.Qrss[8].DotLength = 6; }},
      {"slot 1 attenuation 0 -> 6 dB", [](TBeaconState& s) { s.Qrss[1].Attenuation = 6; }},
      {"slot 4 mode CW -> DFCW", [](TBeaconState& s) { s.Qrss[4].Mode = TKeyingMode::Dfcw; }},
      {"slot 4 shift 5 -> 10 Hz", [](TBeaconState& s) { s.Qrss[4].Shift = 10; }},
      {"slot 5 key edges 50 -> 600 ms", [](TBeaconState& s) { s.Qrss[5].EdgeMs = 600; }},
      {"cycle 180 -> 600 s", [](TBeaconState& s) { s.CycleLength = 600; }},
      {"identification speed 15 -> 25 WPM", [](TBeaconState& s) { s.Wpm = 25; }},
      {"sample rate 5512.5 Hz -> 11025 Hz", [](TBeaconState& s) { s.SampleRate = 11025; }},
      {"audio level 50 -> 80 %", [](TBeaconState& s) { s.AudioLevel = 80; }},
      {"sound device \"default\" -> \"plughw:CARD=CODEC,DEV=0\"",
       [](TBeaconState& s) { s.SoundDevice = "plughw:CARD=CODEC,DEV=0"; }},
      {"keying \"none\" -> \"rigctld:localhost\"",
       [](TBeaconState& s) { s.PttMethod = "rigctld:localhost"; }},
      {"keying for the whole run -> per cycle", [](TBeaconState& s) { s.PttPerCycle = true; }},
      {"keying lead 200 -> 500 ms", [](TBeaconState& s) { s.PttLeadMs = 500; }},
  };
  TBeaconState before;
  SetDefaults(before);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Said);
    // A fresh copy per row keeps the edits from adding up. Comparing with a one-element vector
    // also catches a second clause caused by the same edit.
    TBeaconState after = before;
    c.Edit(after);
    EXPECT_EQ(StateChanges(before, "DL0ABC", after, "DL0ABC"), std::vector<std::string>{c.Said});
  }
}

// Several edits at once come in the settings' order; the same file written again says nothing,
// and the run state that is no setting (a Create's element strings) counts for nothing.
TEST(StateChanges, SeveralEditsInOrderAndNoneForTheSameSettings) {
  TBeaconState before;
  SetDefaults(before);
  TBeaconState after = before;
  // The edits run cycle, slot 2, slot 1, the reverse of the expected text, so the order must come
  // from StateChanges and not from the assignments.
  after.CycleLength = 600;
  after.Qrss[2].Frequency = 700;
  after.Qrss[1].Enabled = true;
  EXPECT_EQ(JoinedChanges(StateChanges(before, "DL0ABC", after, "DL0XYZ")),
            "slot 1 off -> on; slot 2 frequency 810 -> 700 Hz; cycle 180 -> 600 s; "
            "identification \"DL0ABC\" -> \"DL0XYZ\"");
  TBeaconState same = before;
  same.MessageBits[1] = "0111";
  same.CycleCount = 7;
  EXPECT_TRUE(StateChanges(before, "DL0ABC", same, "DL0ABC").empty());
}

}  // namespace
}  // namespace varnel
