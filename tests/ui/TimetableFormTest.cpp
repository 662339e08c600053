/*
 * Drives the timetable dialog without showing it: a test fills it from a beacon state, writes into
 * its boxes by object name, and reads back the labels, the check line and the state that Take()
 * writes. The form asks a fixed clock for the time, so the "next at" texts come out the same on
 * each run. Fill() copies state into the boxes, CheckText() judges what the boxes hold now, and
 * Take() writes to the state passed to it, which the tests make a copy of State.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "ui/TimetableForm.h"

namespace varnel {
namespace {

// 2024-05-01 12:03:30 UTC.
constexpr std::int64_t Now = 1714521600000 + (12 * 3600 + 3 * 60 + 30) * 1000LL;

class TimetableFormTest : public ::testing::Test {
 protected:
  // The form gets its time from this function, so 12:03:30 UTC is "now" throughout a test.
  TimetableFormTest() : Form("Varnel v1.00", [] { return Now; }) {
    // The defaults go in first so that the values set below stand.
    SetDefaults(State);
    State.Qrss[1].Enabled = true;
    State.Qrss[1].Text = "TEST";
    State.CycleLength = 360;
    // A dial frequency in an entry needs CAT keying, which rigctld gives; with "none" the same
    // entry is refused.
    State.PttMethod = "rigctld:localhost:4532";
  }
  template <typename T>
  T* Box(const char* name) {
    T* box = Form.findChild<T*>(name);
    EXPECT_TRUE(box) << name;
    return box;
  }
  // Writes all four boxes of row n. Leaving out `dial` empties the dial box, so a frequency from
  // an earlier call does not linger.
  void Entry(int n, const char* kind, const char* every, const char* at, const char* dial = "") {
    const std::string d = std::to_string(n);
    Box<QComboBox>(("KindBox" + d).c_str())->setCurrentText(kind);
    Box<QLineEdit>(("EveryEdit" + d).c_str())->setText(every);
    Box<QLineEdit>(("AtEdit" + d).c_str())->setText(at);
    Box<QLineEdit>(("DialEdit" + d).c_str())->setText(dial);
  }
  std::string Next(int n) {
    return Box<QLabel>(("NextLabel" + std::to_string(n)).c_str())->text().toStdString();
  }

  TBeaconState State;
  TTimetableForm Form;
};

// Seen from 12:03:30, minute 0 of a 10-minute period comes next at 12:10:00 and minute 8 at 12:08,
// where WSPR starts one second into the minute. Row 2 has no entry, so its label stays empty.
TEST_F(TimetableFormTest, ShowsTheEntriesWhatEachSendsAndWhenAndKeepsThem) {
  std::string error;
  State.Timetable[1] = ParseTimetableEntry("QRSS 10 0 10.138700", error);
  State.Timetable[3] = ParseTimetableEntry("WSPR 10 8 10.138700", error);
  State.WsprCall = "K1ABC";
  State.WsprLocator = "FN42";
  State.WsprPower = "37";
  Form.Fill(State, "K1ABC");
  EXPECT_EQ(Box<QComboBox>("KindBox3")->currentText(), "WSPR");
  EXPECT_EQ(Box<QLineEdit>("DialEdit1")->text(), "10.138700");
  EXPECT_EQ(Next(1), "QRSS on 10.138700 MHz, next at 12:10:00 UTC");
  EXPECT_EQ(Next(3), "WSPR \"K1ABC FN42 37\" on 10.138700 MHz, next at 12:08:01 UTC");
  EXPECT_EQ(Next(2), "");
  EXPECT_EQ(Form.CheckText(),
            "The timetable runs: Start sends only its entries, each on its UTC minute.");

  // `taken` starts as a copy of State, which still has entry 3, so its absence afterwards shows
  // that Take() removes emptied rows as well as adding new ones.
  Entry(3, "", "", "");
  Entry(2, "WSPR", "20", "4");
  Box<QLineEdit>("WsprAudioEdit")->setText("1450");
  TBeaconState taken = State;
  ASSERT_TRUE(Form.Take(taken));
  EXPECT_FALSE(taken.Timetable[3].has_value());
  // The dial box was left empty, which must give an entry without a frequency, not one of 0 MHz.
  EXPECT_EQ(taken.Timetable[2], (TTimetableEntry{TTransmissionKind::Wspr, 20, 4, {}}));
  EXPECT_EQ(taken.WsprAudioHz, 1450);
  EXPECT_EQ(taken.Qrss[1].Text, "TEST");  // the rest of the beacon stays
}

// The cases share one form and build on each other: each starts from the boxes as the one before
// left them, so their order matters.
TEST_F(TimetableFormTest, ChecksAsCreateDoesWhileTyped) {
  Form.Fill(State, "K1ABC");
  struct Case {
    const char* name;
    // Runs in the loop below, not when the table is built.
    std::function<void()> type;
    const char* check;
  };
  const Case cases[] = {
      {"odd minute", [&] { Entry(1, "WSPR", "10", "7"); },
       "WSPR of timetable entry 1 must start at even minutes !"},
      {"overlap",
       [&] {
         Entry(1, "WSPR", "10", "8");
         Entry(2, "QRSS", "10", "9");  // the WSPR at 8 holds 8 and 9
       },
       "Timetable entries 1 and 2 overlap at 00:09 UTC !"},
      {"a minute past the period", [&] { Entry(2, "QRSS", "10", "10"); },
       "Timetable entry 2: the minute must be 0 to 9 of the 10-minute period, not \"10\""},
      {"power",
       [&] {
         // Emptying row 2 ends the minute error of the case before. Row 1 still holds a valid WSPR
         // entry, so the check gets as far as the power.
         Entry(2, "", "", "");
         Box<QLineEdit>("WsprLocatorEdit")->setText("FN42");
         Box<QLineEdit>("WsprPowerEdit")->setText("61");
       },
       "WSPR power \"61\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !"},
      {"no power", [&] { Box<QLineEdit>("WsprPowerEdit")->setText(""); },
       "WSPR power is missing (line WP) !"},
      {"no locator",
       [&] {
         // The power is made valid again so that the locator is the only thing wrong.
         Box<QLineEdit>("WsprPowerEdit")->setText("37");
         Box<QLineEdit>("WsprLocatorEdit")->setText("");
       },
       "WSPR locator is missing (line WL) !"},
      {"a dial outside every band, said with what runs",
       [&] {
         Box<QLineEdit>("WsprLocatorEdit")->setText("FN42");
         // The check adds the audio tone to the dial: 101.387 MHz + 1500 Hz = 101.388500 MHz. This
         // is a warning after the usual text, not a refusal.
         Entry(1, "WSPR", "10", "8", "101.387");
       },
       "The timetable runs: Start sends only its entries, each on its UTC minute. Timetable "
       "entry 1 sends on 101.388500 MHz, outside every amateur band from 2200 m to 70 cm; the "
       "nearest is 4 m (70 to 70.5 MHz). Right only for a transverter's IF."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.type();
    EXPECT_EQ(Form.CheckText(), c.check);
  }
  TBeaconState taken = State;
  Box<QLineEdit>("WsprAudioEdit")->setText("x");
  EXPECT_FALSE(Form.Take(taken));
  // Row 1 holds a valid entry, yet the refused Take() has not written it to `taken`.
  EXPECT_FALSE(taken.Timetable[1].has_value());
  Box<QLineEdit>("WsprAudioEdit")->setText("1500");

  // A T line of the file that gave no entry refuses the timetable until OK keeps the rows alone.
  State.TimetableUnread = {{"T9 WSPR 10 8", "the timetable's entries are T1 to T8, not T9"}};
  Form.Fill(State, "K1ABC");
  EXPECT_EQ(Form.CheckText(),
            "Timetable line \"T9 WSPR 10 8\" cannot be read: the timetable's entries are T1 to "
            "T8, not T9 ! OK keeps only the entries above.");
  // Take() succeeds although the check line reports a problem, since OK is how the user drops the
  // unread line.
  ASSERT_TRUE(Form.Take(taken));
  EXPECT_TRUE(taken.TimetableUnread.empty());
  // Take() cleared the list in `taken` only; State's own copy would bring the refusal back at the
  // next Fill().
  State.TimetableUnread.clear();

  State.PttMethod = "none";
  Form.Fill(State, "K1ABC");
  Entry(1, "QRSS", "10", "0", "10.1387");
  EXPECT_EQ(Form.CheckText(),
            "Dial frequency of timetable entry 1 needs CAT keying (rig: or rigctld:) !");
}

// State has no WSPR callsign, so the box shows the one passed to Fill(). Take() stores it only
// when a row sends WSPR.
TEST_F(TimetableFormTest, TheCallsignOfferedIsTheIdentificationKeptOnlyOnceWsprIsUsed) {
  Form.Fill(State, "PA0XYZ");
  EXPECT_EQ(Box<QLineEdit>("WsprCallEdit")->text(), "PA0XYZ");
  TBeaconState taken = State;
  ASSERT_TRUE(Form.Take(taken));
  EXPECT_EQ(taken.WsprCall, "") << "a look at the dialog adds no line to the settings";
  Entry(1, "WSPR", "10", "8");
  ASSERT_TRUE(Form.Take(taken));
  EXPECT_EQ(taken.WsprCall, "PA0XYZ");
}

}  // namespace
}  // namespace varnel
