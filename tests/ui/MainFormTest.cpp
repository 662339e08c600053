/*
 * Drives the main window through its widgets, found by object name, and checks both what they show
 * and what reaches State. A test writes its settings file first if it needs one, then calls
 * Start(), which builds the window and reads that file; only then can widgets be looked up. The
 * edit boxes for cycle, start time and duration store their value when they are left, while the
 * identification, the lists and the level bar act at each change. Error boxes are collected in
 * Dialogs.Errors. The colour of a message label tells how its slot's message fits the cycle, so
 * many tests read it as the result of that calculation.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cfenv>

#include "UiFixture.h"
#include "morse/Morse.h"
#include "ui/EditBox.h"
#include "ui/MessageForm.h"
#include "ui/TrackBar.h"

namespace varnel {
namespace {

// Reads the palette and not the drawn pixels, so it works without the window being painted.
QColor Background(QWidget* label) { return label->palette().color(QPalette::Window); }

using MainFormTest = UiTest;

TEST_F(MainFormTest, StartsWithTheDefaultsWhenThereIsNoSettingsFile) {
  Start();
  EXPECT_EQ(Form->windowTitle(), "Varnel v1.00");
  EXPECT_EQ(Find<TEditBox>("CycleEdit")->text(), "3");
  EXPECT_EQ(Find<QComboBox>("SampleRateBox")->currentText(), "5512.5 Hz");
  EXPECT_EQ(Find<QComboBox>("WpmBox")->currentText(), "15 WPM");
  EXPECT_EQ(Find<TTrackBar>("LevelBar")->value(), 50);
  // The bar's selection ends at its value, so the two are checked together wherever the level
  // changes.
  EXPECT_EQ(Find<TTrackBar>("LevelBar")->SelEnd(), 50);
  EXPECT_EQ(Find<TEditBox>("StartEdit")->text(), "");
  EXPECT_EQ(Find<TEditBox>("DurEdit")->text(), "");
  EXPECT_EQ(Find<TEditBox>("CwIdEdit")->text(), "");
  EXPECT_EQ(Find<QLabel>("InfoLabel")->text(), "");
  // There is nothing to start or save yet: Start is enabled once Create has made the sound.
  EXPECT_FALSE(Find<QPushButton>("StartButton")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("SaveButton")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("CreateButton")->isEnabled());
  // The one-second timer has its interval from the beginning but stands still while no run is on.
  EXPECT_FALSE(Find<QTimer>("Timer")->isActive());
  EXPECT_EQ(Find<QTimer>("Timer")->interval(), 1000);
  for (int n = 1; n <= 8; ++n) {
    const std::string name = "Msg" + std::to_string(n) + "Label";
    EXPECT_EQ(Background(Find(name.c_str())), Colour(0xD0D0D0)) << name;
  }
  EXPECT_EQ(State.Qrss[1].Frequency, 800);
  EXPECT_EQ(State.Qrss[8].Attenuation, 50);
  // The lists were set without running their handlers.
  EXPECT_FALSE(State.SettingsChanged);
  EXPECT_EQ(Player.FileName, "Varnel.wav");
  EXPECT_EQ(State.HomeDir, Dir.path().toStdString());
  EXPECT_EQ(Form->font().pointSize(), 8);
}

// Clicks under a desktop land on these places, so they are checked one by one.
TEST_F(MainFormTest, PlacesEveryControlAtItsPlace) {
  Start();
  EXPECT_EQ(Form->size(), QSize(344, 328));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
  // geometry() counts from the parent widget. The message labels sit in MessageBox, so Msg1Label
  // at 8,16 lies at 16,62 in the window.
  const struct {
    const char* Name;
    QRect Place;
  } cases[] = {
      {"InfoLabel", {8, 8, 328, 30}},       {"MessageBox", {8, 46, 328, 72}},
      {"Msg1Label", {8, 16, 72, 20}},       {"Msg4Label", {248, 16, 72, 20}},
      {"Msg5Label", {8, 44, 72, 20}},       {"Msg8Label", {248, 44, 72, 20}},
      {"CwIdEdit", {8, 143, 160, 21}},      {"WpmBox", {176, 143, 160, 21}},
      {"CycleEdit", {8, 191, 160, 21}},     {"SampleRateBox", {176, 191, 160, 21}},
      {"StartEdit", {8, 239, 160, 21}},     {"DurEdit", {176, 239, 160, 21}},
      {"LevelBar", {2, 287, 172, 33}},      {"HelpButton", {176, 268, 75, 22}},
      {"SaveButton", {261, 268, 75, 22}},   {"StartButton", {176, 298, 75, 22}},
      {"CreateButton", {261, 298, 75, 22}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.Name)->geometry(), c.Place) << c.Name;
  const struct {
    const char* Name;
    QPoint Place;
    const char* Caption;
  } captions[] = {
      {"CwIdLabel", {8, 126}, "Fast CW identification :"},
      {"WpmLabel", {176, 126}, "Fast CW speed : "},
      {"CycleLabel", {8, 174}, "Cycle (minutes) :"},
      {"SampleRateLabel", {176, 174}, "Sample rate :"},
      {"StartLabel", {8, 222}, "Start at (HHMMSS) :"},
      {"DurLabel", {176, 222}, "Duration (minutes) :"},
      {"LevelLabel", {15, 270}, "Audio level : "},
  };
  for (const auto& c : captions) {
    EXPECT_EQ(Find(c.Name)->pos(), c.Place) << c.Name;
    EXPECT_EQ(Find<QLabel>(c.Name)->text(), c.Caption) << c.Name;
  }
  // Tab reaches the cycle box and the Help and Save buttons only.
  EXPECT_EQ(Find("CycleEdit")->nextInFocusChain(), Find("HelpButton"));
  // TabFocus is one bit of the focus policy, so it is masked out and tested alone: these widgets
  // may still take the focus by a click.
  for (const char* name :
       {"CwIdEdit", "WpmBox", "SampleRateBox", "StartEdit", "DurEdit", "LevelBar", "CreateButton"})
    EXPECT_FALSE(Find(name)->focusPolicy() & Qt::TabFocus) << name;
}

TEST_F(MainFormTest, StartUpTakesTheSettingsFile) {
  // Several lines hold values the window cannot show as they are. 150 s is no whole number of
  // minutes, 8000 is not in the rate list and 150 is above the top level.
  WriteSettings({"S3 TRUE", "M3 E", "CY 150", "SR 8000", "ID dl1abc/beacon/in/locator/jo", "SP 25",
                 "LV 150"});
  Start();
  EXPECT_EQ(Find<TEditBox>("CycleEdit")->text(), "2");
  // The box shows whole minutes, 150 / 60 = 2, but the state keeps the 150 s of the file; reading
  // the file must not round the cycle.
  EXPECT_EQ(State.CycleLength, 150);
  EXPECT_EQ(Find<QComboBox>("SampleRateBox")->currentText(), "5512.5 Hz");
  EXPECT_EQ(Find<QComboBox>("WpmBox")->currentText(), "25 WPM");
  // Upper case, and longer than anyone may type, yet whole.
  EXPECT_EQ(Find<TEditBox>("CwIdEdit")->text(), "DL1ABC/BEACON/IN/LOCATOR/JO");
  // The speed line comes after the identification line and still counts.
  EXPECT_EQ(State.CwIdLength, CwIdLengthFor("DL1ABC/BEACON/IN/LOCATOR/JO", 25));
  EXPECT_EQ(Find<TTrackBar>("LevelBar")->value(), 100);
  EXPECT_EQ(Find<TTrackBar>("LevelBar")->SelEnd(), 100);
  // The level is limited to 100 in the state as well as on the bar, so the two agree.
  EXPECT_EQ(State.AudioLevel, 100);
  EXPECT_EQ(Background(Find("Msg3Label")), Colour(State.ColourFits));
  // The file has no line for slot 2, so it keeps its default and stays disabled.
  EXPECT_EQ(Background(Find("Msg2Label")), Colour(State.ColourDisabled));
  // Setting the identification ran its change handler; the info line was cleared after it.
  EXPECT_TRUE(State.SettingsChanged);
  EXPECT_EQ(Find<QLabel>("InfoLabel")->text(), "");
}

TEST_F(MainFormTest, LeavingTheCycleBox) {
  // Text that is no number, "" or "1a", counts as one minute and is replaced by "1". A readable
  // number stays as it was entered, so "00" is kept for 0 and "$1", read as hexadecimal, is kept
  // for 1. Zero minutes is accepted here.
  const struct {
    const char* Typed;
    const char* Pasted;
    std::uint16_t Cycle;  // seconds
    const char* Shown;
  } cases[] = {
      {"", "", 60, "1"},      {"0", "", 0, "0"},   {"00", "", 0, "00"},
      {"99", "", 5940, "99"}, {"", "1a", 60, "1"}, {"", "$1", 60, "$1"},
  };
  Start();
  auto* box = Find<TEditBox>("CycleEdit");
  for (const auto& c : cases) {
    box->clear();
    QTest::keyClicks(box, c.Typed);
    box->Paste(c.Pasted);
    // Cleared just before the box is left, so the flag can only come from leaving it. The last two
    // rows both give 60 s, which shows that it is set even when the length stays the same.
    State.SettingsChanged = false;
    Leave(box);
    EXPECT_EQ(State.CycleLength, c.Cycle) << c.Typed << c.Pasted;
    EXPECT_EQ(box->text(), c.Shown) << c.Typed << c.Pasted;
    EXPECT_TRUE(State.SettingsChanged);
  }
}

TEST_F(MainFormTest, LeavingTheCycleBoxRecoloursTheLabels) {
  // Fourteen times "E" at 4 units each and a dot of 1 s make the 56 s. That is below the 60 s of a
  // one-minute cycle and still does not count as fitting, because the calculation keeps some room
  // free.
  WriteSettings({"S1 TRUE", "M1 EEEEEEEEEEEEEE"});  // 56 s: fits 3 minutes, not 1
  Start();
  EXPECT_EQ(Background(Find("Msg1Label")), Colour(State.ColourFits));
  auto* box = Find<TEditBox>("CycleEdit");
  box->clear();
  QTest::keyClicks(box, "1");
  Leave(box);
  EXPECT_EQ(Background(Find("Msg1Label")), Colour(State.ColourInterCycle));
}

TEST_F(MainFormTest, LeavingTheStartTimeBox) {
  // The rows run in order on one window and build on each other: the three bad times expect 0.5
  // because "120000" was stored before them. "240000" has no such hour, "12345" lacks a digit and
  // "126000" has 60 minutes. An empty box means no start time, held as -1, and the last row shows
  // that it is accepted after an error.
  const struct {
    const char* Text;
    double StartTime;  // fraction of a day; unchanged on an error
    bool Error;
  } cases[] = {
      {"235959", 86399.0 / 86400, false},
      {"000000", 0, false},
      {"", -1, false},
      {"120000", 0.5, false},
      {"240000", 0.5, true},
      {"12345", 0.5, true},
      {"126000", 0.5, true},
      {"", -1, false},
  };
  Start();
  auto* box = Find<TEditBox>("StartEdit");
  for (const auto& c : cases) {
    box->clear();
    QTest::keyClicks(box, c.Text);
    Dialogs.Errors.clear();
    Leave(box);
    QCoreApplication::processEvents();  // the box comes once the focus change is over
    // The tolerance is a fraction of a day, about 86 ns, far below the one second that separates
    // two valid times.
    EXPECT_NEAR(State.StartTime, c.StartTime, 1e-12) << c.Text;
    if (c.Error) {
      ASSERT_EQ(Dialogs.Errors.size(), 1u) << c.Text;
      EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nStart time is not valid !");
      // The bad text stays in the box for the user to correct, while the state keeps the last good
      // time.
      EXPECT_EQ(box->text(), c.Text);
    } else {
      EXPECT_TRUE(Dialogs.Errors.empty()) << c.Text;
    }
  }
}

TEST_F(MainFormTest, LeavingTheDurationBox) {
  // Minutes are stored as a fraction of a day, so 30 becomes 30 / 1440, about 0.0208. An empty box
  // gives -1, which keeps "no duration" apart from a duration of 0.
  const struct {
    const char* Text;
    double Duration;  // days
  } cases[] = {{"0", 0}, {"", -1}, {"999", 999.0 / 1440}, {"30", 30.0 / 1440}};
  Start();
  auto* box = Find<TEditBox>("DurEdit");
  for (const auto& c : cases) {
    box->clear();
    QTest::keyClicks(box, c.Text);
    Leave(box);
    EXPECT_DOUBLE_EQ(State.Duration, c.Duration) << c.Text;
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// Going to another window (a message box, another program) is not leaving the box.
TEST_F(MainFormTest, SwitchingWindowsIsNotLeavingABox) {
  Start();
  auto* box = Find<TEditBox>("StartEdit");
  // This is not a time of day, so the leave handler would have an error to report if it took the
  // text.
  box->setText("999999");
  // The events are sent straight to the box because this gives each one its reason without opening
  // a second window.
  for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(box, &out);
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(MainFormTest, ChoosingASpeed) {
  // "TEST" is 24 units long with the gap after each letter. At 15 WPM a unit is 80 ms, which makes
  // 1.92 s, stored as 2; at 8 WPM it is 150 ms, which makes 3.6 s, stored as 4.
  const struct {
    const char* Id;
    int Row;
    std::uint16_t Wpm;
    std::uint16_t CwIdLength;  // seconds
    const char* Info;
  } cases[] = {
      {"", 5, 25, 0, "0 seconds (177 sec. remaining)"},
      {"TEST", 3, 15, 2, "2 seconds (173 sec. remaining)"},
      {"TEST", 0, 8, 4, "4 seconds (168 sec. remaining)"},  // 168.5 rounds to even
  };
  Start();
  auto* box = Find<QComboBox>("WpmBox");
  for (const auto& c : cases) {
    Find<TEditBox>("CwIdEdit")->setText(c.Id);
    // Setting the identification marks the settings as changed, so the flag is cleared after it
    // and before the choice under test.
    State.SettingsChanged = false;
    // The user's choice: a key in the closed list moves to the next row and reports it.
    box->setCurrentIndex(c.Row == 0 ? 1 : c.Row - 1);
    // The list is first put on a neighbouring row so that one key press lands on the wanted one.
    // Row 0 has none above it and is reached from row 1 with the Up key.
    QTest::keyClick(box, c.Row == 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(box->currentIndex(), c.Row) << c.Id;
    EXPECT_EQ(State.Wpm, c.Wpm) << c.Id;
    EXPECT_EQ(State.CwIdLength, c.CwIdLength) << c.Id;
    EXPECT_EQ(Find<QLabel>("InfoLabel")->text(), c.Info) << c.Id;
    EXPECT_TRUE(State.SettingsChanged);
  }
}

TEST_F(MainFormTest, ChoosingASampleRate) {
  Start();
  auto* box = Find<QComboBox>("SampleRateBox");
  // End goes to the last rate in the list, and Up then takes the one before it, so both ways of
  // moving must report the choice.
  QTest::keyClick(box, Qt::Key_End);
  EXPECT_EQ(State.SampleRate, 22050);
  EXPECT_TRUE(State.SettingsChanged);
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_EQ(State.SampleRate, 11025);
}

TEST_F(MainFormTest, TypingAnIdentificationShowsItsLength) {
  WriteSettings({"S1 TRUE", "M1 EEEEEEEEEEEEEEEEEEEEEEEEE", "CY 120"});  // 100 s of 120
  Start();
  EXPECT_EQ(Background(Find("Msg1Label")), Colour(State.ColourFits));
  auto* box = Find<TEditBox>("CwIdEdit");
  box->setFocus();
  QTest::keyClicks(box, "paris ");  // 48 units at 15 WPM: 3.84 s
  EXPECT_EQ(box->text(), "PARIS ");
  EXPECT_EQ(State.CwIdLength, 4);
  EXPECT_EQ(Find<QLabel>("InfoLabel")->text(), "4 sec.");
  EXPECT_TRUE(State.SettingsChanged);
  // The box now holds "PARIS " three times: 144 units of 80 ms are 11.52 s, shown as 12. With the
  // 100 s message that is 112 s of 120, which no longer leaves the room that a fit asks for.
  QTest::keyClicks(box, "paris paris ");  // 12 s: the message now needs the inter-cycle space
  EXPECT_EQ(Find<QLabel>("InfoLabel")->text(), "12 sec.");
  EXPECT_EQ(Background(Find("Msg1Label")), Colour(State.ColourInterCycle));
}

// 30000 zeros of 22 units at 8 WPM: 99000 s, past what the 16-bit CwIdLength holds. The
// line shows the whole length; the field stays at its top, so no message is judged to fit.
TEST_F(MainFormTest, AnIdentificationLongerThanSixteenBitsShowsItsWholeLength) {
  WriteSettings({"S1 TRUE", "M1 E", "CY 600", "SP 8"});
  Start();
  // setText is not bound by the limit on typed characters, so the text goes in whole.
  Find<TEditBox>("CwIdEdit")->setText(QString(30000, QLatin1Char('0')));
  EXPECT_EQ(Find<QLabel>("InfoLabel")->text(), "99000 sec.");
  // Cut to its low 16 bits the length would be 33464; a longer text could wrap to a few seconds
  // and make a message seem to fit.
  EXPECT_EQ(State.CwIdLength, 65535);
  EXPECT_EQ(Background(Find("Msg1Label")), Colour(State.ColourOverflow));
}

// "SP 0" is put right by the validation, but the identification's change handler runs before
// it, when the text is set: nothing may divide by the speed then.
TEST_F(MainFormTest, ASpeedOf0InTheFileNeverDividesByZero) {
  WriteSettings({"ID TEST", "SP 0"});
  ::feenableexcept(FE_DIVBYZERO);  // a division by zero stops the test here
  // Only the start-up runs with the trap set, since that is where the file is read and the handler
  // runs.
  Start();
  ::fedisableexcept(FE_DIVBYZERO);
  EXPECT_EQ(Find<QComboBox>("WpmBox")->currentText(), "15 WPM");
  // The 2 s are the 1.92 s of "TEST" at 15 WPM, so the length was worked out again after the speed
  // was put right.
  EXPECT_EQ(State.CwIdLength, 2);
}

TEST_F(MainFormTest, ColourMessageLabelsTouchesOnlyWhatItIsAskedFor) {
  Start();
  for (int n = 1; n <= 8; ++n) {
    // Writing to the state directly runs no handler, so the labels keep their disabled colour
    // until ColourMessageLabels is called.
    State.Qrss[n].Enabled = true;
    State.Qrss[n].Text = "E";
  }
  // The slots are numbered 1 to 8; a number above that must colour nothing.
  for (std::uint8_t n : {9, 255}) {
    Form->ColourMessageLabels(n);
    EXPECT_EQ(Background(Find("Msg1Label")), Colour(State.ColourDisabled)) << int(n);
    EXPECT_EQ(Background(Find("Msg8Label")), Colour(State.ColourDisabled)) << int(n);
  }
  Form->ColourMessageLabels(3);
  EXPECT_EQ(Background(Find("Msg3Label")), Colour(State.ColourFits));
  EXPECT_EQ(Background(Find("Msg2Label")), Colour(State.ColourDisabled));
  EXPECT_EQ(Background(Find("Msg4Label")), Colour(State.ColourDisabled));
  // Zero stands for all the slots, so the labels passed over so far are coloured now.
  Form->ColourMessageLabels(0);
  EXPECT_EQ(Background(Find("Msg8Label")), Colour(State.ColourFits));
}

TEST_F(MainFormTest, EnableSettingsLocksTheSettingsAndGreysTheCaptions) {
  Start();
  // The captions are in the list as well as the boxes, and the first and last message labels stand
  // for all eight.
  const char* locked[] = {"MessageBox", "CycleEdit",  "WpmBox",    "SampleRateBox",   "StartEdit",
                          "DurEdit",    "CwIdEdit",   "CwIdLabel", "SampleRateLabel", "CycleLabel",
                          "WpmLabel",   "StartLabel", "DurLabel",  "Msg1Label",       "Msg8Label"};
  const char* untouched[] = {"LevelLabel", "LevelBar", "InfoLabel", "HelpButton", "CreateButton"};
  const QColor silver(0xC0, 0xC0, 0xC0);

  Form->EnableSettings(false);
  for (const char* name : locked) EXPECT_FALSE(Find(name)->isEnabled()) << name;
  for (const char* name : untouched) EXPECT_TRUE(Find(name)->isEnabled()) << name;
  EXPECT_FALSE(Find("SaveButton")->isEnabled());  // as it was
  // The colour is set for the Disabled group of the palette, so it has to be read from that group.
  for (const char* name : {"MessageBox", "Msg1Label", "Msg8Label"})
    EXPECT_EQ(Find(name)->palette().color(QPalette::Disabled, QPalette::WindowText), silver)
        << name;
  // A click on a locked label opens nothing.
  State.CurrentMessage = 1;
  // WithModal tells whether a dialog came up. Nothing is expected to open, so the function that
  // would drive it is empty. Slot 1 is made current beforehand so that a click that got through to
  // slot 5 would show.
  EXPECT_FALSE(WithModal([&] { QTest::mouseClick(Find("Msg5Label"), Qt::LeftButton); }, [] {}));
  EXPECT_EQ(State.CurrentMessage, 1);

  Form->EnableSettings(true);
  for (const char* name : locked) EXPECT_TRUE(Find(name)->isEnabled()) << name;
  // Once enabled, the label must be back at the application's own text colour, with no trace of
  // the silver.
  EXPECT_EQ(Find("Msg1Label")->palette().color(QPalette::Active, QPalette::WindowText),
            QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

TEST_F(MainFormTest, ALabelClickEditsItsSlotAndRecoloursItsLabel) {
  Start();
  const bool opened =
      WithModal([&] { QTest::mouseClick(Find("Msg3Label"), Qt::LeftButton); },
                [&] {
                  // The click does not return while the editor is open, so this function runs
                  // inside the editor's own loop and has to close it with OK, or the test would
                  // not go on.
                  auto& editor = Form->MessageForm();
                  EXPECT_EQ(editor.findChild<QLabel*>("QrssLabel")->text(), "QRSS message 3 :");
                  QTest::keyClicks(editor.findChild<TEditBox*>("MsgEdit"), "e");
                  // The box says "disable", so clearing it is what makes Enabled true.
                  editor.findChild<QCheckBox*>("DisableBox")->setChecked(false);
                  QTest::mouseClick(editor.findChild<QPushButton*>("OkButton"), Qt::LeftButton);
                });
  EXPECT_TRUE(opened);
  EXPECT_EQ(State.CurrentMessage, 3);
  EXPECT_TRUE(State.Qrss[3].Enabled);
  EXPECT_EQ(State.Qrss[3].Text, "E");
  EXPECT_EQ(Background(Find("Msg3Label")), Colour(State.ColourFits));
  EXPECT_EQ(Background(Find("Msg2Label")), Colour(State.ColourDisabled));
}

TEST_F(MainFormTest, TheLevelBarCarriesTheAudioLevel) {
  Start();
  auto* bar = Find<TTrackBar>("LevelBar");
  bar->setFocus();
  State.SettingsChanged = false;  // leaving the cycle box for the bar set it
  QTest::keyClick(bar, Qt::Key_End);
  EXPECT_EQ(State.AudioLevel, 100);
  EXPECT_EQ(bar->SelEnd(), 100);
  QTest::keyClick(bar, Qt::Key_Home);
  EXPECT_EQ(State.AudioLevel, 0);
  EXPECT_EQ(bar->SelEnd(), 0);
  // Unlike the other controls, the level bar does not mark the settings as changed.
  EXPECT_FALSE(State.SettingsChanged);
}

}  // namespace
}  // namespace varnel
