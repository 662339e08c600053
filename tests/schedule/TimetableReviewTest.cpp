/*
 * Runs settings text through the parser and validator, then checks what the timetable review makes
 * of the resulting state. Almost every case starts from one accepted two-entry station and adds or
 * changes a single value, so a refusal or note can be traced to that value. Unreadable timetable
 * lines and bad WSPR station data end in a refusal, while a frequency outside the amateur bands
 * only earns a note. Expected messages are compared in full, so a change of wording in the review
 * has to be repeated here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/TimetableReview.h"
#include "settings/SettingsFile.h"

namespace varnel {
namespace {

// 2024-05-01 12:00:00 UTC.
constexpr TUtcMs Noon = 1714521600000 + 12 * 3600 * 1000LL;

// A 30 m beacon: the QRSS cycle of 6 minutes at minute 0 of every 10, WSPR at minute 8; then
// `lines`, read as the settings file gives them.
TBeaconState Beacon(const std::string& lines) {
  TBeaconState state;
  SetDefaults(state);
  // Settings are separated by \r, and `lines` goes last so that it meets values already read. A
  // second WP replaces the 37 given here, whereas a second T2 is kept out as a duplicate.
  ParseSettings(
      "S1 TRUE\rM1 TEST\rD1 3\rCY 360\rSR 11025\rPT rigctld:127.0.0.1:4532\rWC K1ABC\rWL FN42\r"
      "WP 37\rT1 QRSS 10 0 10.138700\rT2 WSPR 10 8 10.138700\r" +
          lines,
      state);
  ValidateSettings(state, "");
  return state;
}

// Time and keying method are fixed, so results differ only through `state`.
TTimetableReview Review(const TBeaconState& state) {
  return ReviewTimetable(state, "", TPttKind::Rigctld, Noon);
}

TEST(TimetableReview, ATLineThatGivesNoEntryRefusesTheTimetableWhateverElseItHolds) {
  // A null refusal means the timetable must be accepted; the first case proves the base station
  // passes by itself.
  const struct {
    const char* lines;
    const char* refusal;
  } cases[] = {
      {"", nullptr},
      {"T9 WSPR 10 8",
       "Timetable line \"T9 WSPR 10 8\" cannot be read: the timetable's entries are T1 to T8, "
       "not T9 !"},
      {"T3 WSPR 10 8 -14.0956",
       "Timetable line \"T3 WSPR 10 8 -14.0956\" cannot be read: the dial must be in MHz with "
       "up to 6 decimals, as 10.138700, not \"-14.0956\" !"},
      {"T2 WSPR 20 8",
       "Timetable line \"T2 WSPR 20 8\" cannot be read: entry 2 is given by an earlier line !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const TTimetableReview review = Review(Beacon(c.lines));
    // Both sides turn "no refusal" into an empty string, so one comparison serves accepted and
    // refused cases.
    EXPECT_EQ(review.Refusal ? *review.Refusal : "", c.refusal ? c.refusal : "");
    // The bad line costs neither of the two good entries, even when it reuses number 2.
    EXPECT_EQ(review.Entries.size(), 2u);
  }

  // Its only line unread, the station still has a timetable: refused, never the plain cycle.
  TBeaconState state;
  // Beacon() would bring two readable entries along, so this state is built from its own text.
  SetDefaults(state);
  ParseSettings("S1 TRUE\rM1 TEST\rT1 WSPR 10 8 -14.0956\r", state);
  // The two overloads differ here: the whole state also counts the unread line, the bare table
  // holds only parsed entries.
  EXPECT_TRUE(HasTimetable(state));
  EXPECT_FALSE(HasTimetable(state.Timetable));
  const TTimetableReview review = Review(state);
  EXPECT_TRUE(review.Entries.empty());
  ASSERT_EQ(review.Unread.size(), 1u);
  EXPECT_TRUE(review.Refusal);
}

TEST(TimetableReview, AStationWithoutAPowerOrWithABadValueIsRefusedNamingItsLine) {
  // The power is judged as written: "37.0" is refused although 37 passes, and the message quotes
  // the text unchanged.
  const struct {
    const char* lines;
    const char* refusal;
  } cases[] = {
      {"WP 61", "WSPR power \"61\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !"},
      {"WP 100", "WSPR power \"100\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !"},
      {"WP -3", "WSPR power \"-3\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !"},
      {"WP abc", "WSPR power \"abc\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !"},
      {"WP 37.0", "WSPR power \"37.0\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !"},
      {"WC K1ABC/XY/", "WSPR callsign \"K1ABC/XY/\" (line WC) is not valid !"},
      {"WL FN4", "WSPR locator \"FN4\" (line WL) is not valid !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const TTimetableReview review = Review(Beacon(c.lines));
    EXPECT_EQ(review.Refusal.value_or(""), c.refusal);
  }
  // No WP line at all: no power to send, and no default to send instead.
  TBeaconState state = Beacon("");
  state.WsprPower.clear();
  EXPECT_EQ(Review(state).Refusal.value_or(""), "WSPR power is missing (line WP) !");
  // The power is still empty, so this also pins the order: with both missing, the locator is named
  // first.
  state.WsprLocator.clear();
  EXPECT_EQ(Review(state).Refusal.value_or(""), "WSPR locator is missing (line WL) !");
}

TEST(TimetableReview, ADialOutsideEveryAmateurBandIsSaidNamingTheNearestAndNotRefused) {
  // The frequency sent is the dial plus 1500 Hz: 14.3490 MHz gives 14.350500, 500 Hz above the 20
  // m edge, though the dial itself lies inside the band.
  const struct {
    const char* dial;
    const char* note;  // for the WSPR entry, 1500 Hz above its dial
  } cases[] = {
      {"10.138700", ""},
      {"0.474200", ""},  // 475.700 kHz, in 630 m
      {"0.000001",
       "Timetable entry 2 sends on 0.001501 MHz, outside every amateur band from 2200 m to "
       "70 cm; the nearest is 2200 m (135.7 to 137.8 kHz). Right only for a transverter's IF."},
      {"0.5",
       "Timetable entry 2 sends on 0.501500 MHz, outside every amateur band from 2200 m to "
       "70 cm; the nearest is 630 m (472 to 479 kHz). Right only for a transverter's IF."},
      {"137.5",
       "Timetable entry 2 sends on 137.501500 MHz, outside every amateur band from 2200 m to "
       "70 cm; the nearest is 2 m (144 to 148 MHz). Right only for a transverter's IF."},
      {"4000",
       "Timetable entry 2 sends on 4000.001500 MHz, outside every amateur band from 2200 m to "
       "70 cm; the nearest is 70 cm (420 to 450 MHz). Right only for a transverter's IF."},
      {"99999.999999",
       "Timetable entry 2 sends on 100000.001499 MHz, outside every amateur band from 2200 m "
       "to 70 cm; the nearest is 70 cm (420 to 450 MHz). Right only for a transverter's IF."},
      {"14.3490",
       "Timetable entry 2 sends on 14.350500 MHz, outside every amateur band from 2200 m to "
       "70 cm; the nearest is 20 m (14 to 14.35 MHz). Right only for a transverter's IF."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dial);
    TBeaconState state = Beacon("");
    // Timetable is indexed by entry number, while the review's Entries count from 0, so entry 2 is
    // Entries[1] below.
    state.Timetable[2]->DialHz = ParseDialMhz(c.dial);
    const TTimetableReview review = Review(state);
    // Stops here on a wrong size, since Entries[1] is read next.
    ASSERT_EQ(review.Entries.size(), 2u) << review.Refusal.value_or("");
    EXPECT_EQ(review.Entries[1].BandNote, c.note);
    // Entry 1 keeps its in-band dial, so any note counted comes from entry 2.
    EXPECT_EQ(review.Notes.size(), std::string(c.note).empty() ? 0u : 1u);
  }
  // A QRSS entry's tones are the enabled slots' (and their upper tones): 1350 Hz above a dial
  // that leaves 10.150 MHz by 350 Hz.
  TBeaconState state = Beacon("F1 1350");
  // The dial alone is still within 30 m; only adding the tone, 10,149,000 + 1,350 = 10,150,350 Hz,
  // takes the entry out.
  state.Timetable[1]->DialHz = 10'149'000;
  const TTimetableReview qrss = Review(state);
  EXPECT_EQ(qrss.Entries[0].BandNote,
            "Timetable entry 1 sends on 10.150350 MHz, outside every amateur band from 2200 m "
            "to 70 cm; the nearest is 30 m (10.1 to 10.15 MHz). Right only for a transverter's "
            "IF.");
}

}  // namespace
}  // namespace varnel
