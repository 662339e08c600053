/*
 * Checks the editor for a single message slot. It is filled from State.Qrss at
 * State.CurrentMessage, OK checks the numbers and writes them back to the same slot, and Cancel
 * drops them. While a message is typed, the info line compares its length with the room left in
 * the cycle. The main window hands out the editor, so a test writes its settings file before the
 * first Open(), which starts the window if need be; Open() can then be called again for the same
 * or another slot.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "UiFixture.h"
#include "ui/EditBox.h"
#include "ui/MessageForm.h"

namespace varnel {
namespace {

// The editor, opened for one slot without a modal loop so the test can drive it.
class MessageFormTest : public UiTest {
 protected:
  // The current slot is set before the editor is fetched and shown, because that is where the
  // boxes get their contents from. A window that a test has already started is kept, so changes
  // made to State beforehand still hold.
  TMessageForm& Open(int slot) {
    if (!Form) Start();
    State.CurrentMessage = static_cast<std::uint8_t>(slot);
    Editor = &Form->MessageForm();
    Editor->show();
    return *Editor;
  }
  TEditBox* Box(const char* name) { return Editor->findChild<TEditBox*>(name); }
  QString Info() { return Editor->findChild<QLabel*>("InfoLabel")->text(); }
  QColor InfoColour() {
    return Editor->findChild<QLabel*>("InfoLabel")->palette().color(QPalette::WindowText);
  }
  // setText goes round the filter on typed keys, so texts such as "-5" or "$A" arrive unchanged
  // and reach the check made by OK.
  void Fill(const char* dot, const char* frequency, const char* attenuation) {
    Box("DotEdit")->setText(dot);
    Box("FreqEdit")->setText(frequency);
    Box("AttEdit")->setText(attenuation);
  }
  void PressOk() { QTest::mouseClick(Editor->findChild<QPushButton*>("OkButton"), Qt::LeftButton); }

  // Set by Open() and null before it, so the helpers above need an open editor. It belongs to the
  // main window and must not be deleted here.
  TMessageForm* Editor = nullptr;
};

TEST_F(MessageFormTest, OpeningFillsTheBoxesFromTheSlot) {
  WriteSettings({"S2 TRUE", "M2 cq test", "D2 7", "F2 1234", "A2 12"});
  Open(2);
  EXPECT_EQ(Editor->size(), QSize(344, 224));
  EXPECT_EQ(Editor->windowTitle(), "Varnel v1.00");
  EXPECT_EQ(Editor->findChild<QLabel*>("QrssLabel")->text(), "QRSS message 2 :");
  EXPECT_EQ(Box("MsgEdit")->text(), "cq test");  // as stored; only typing forces upper case
  EXPECT_EQ(Box("DotEdit")->text(), "7");
  EXPECT_EQ(Box("FreqEdit")->text(), "1234");
  EXPECT_EQ(Box("AttEdit")->text(), "12");
  EXPECT_TRUE(Box("AttEdit")->isEnabled());
  EXPECT_FALSE(Editor->findChild<QCheckBox*>("DisableBox")->isChecked());
  // The limit applies to typing alone; a longer text from the settings file is not cut.
  EXPECT_EQ(Box("MsgEdit")->TypedMaxLength(), 25);
}

// Slot 1 plays at full level whatever a hand-edited file says.
TEST_F(MessageFormTest, SlotOneAlwaysStoresNoAttenuation) {
  WriteSettings({"A1 20"});
  Open(1);
  // The 20 from the file is not shown, and since the box is locked, OK can store nothing but 0.
  EXPECT_EQ(Box("AttEdit")->text(), "0");
  EXPECT_FALSE(Box("AttEdit")->isEnabled());
  EXPECT_FALSE(Editor->findChild<QLabel*>("AttLabel")->isEnabled());
  PressOk();
  EXPECT_EQ(State.Qrss[1].Attenuation, 0);
  EXPECT_FALSE(Editor->isVisible());
}

TEST_F(MessageFormTest, OkChecksDotLengthThenFrequencyThenAttenuation) {
  // The rows stand on both sides of each limit: dots of 1 to 30 s, 300 to 2700 Hz and an
  // attenuation of 0 to 50. An empty box is an error and not a zero. "$A" and "0x320" are
  // hexadecimal for 10 and 800.
  const struct {
    const char* Dot;
    const char* Frequency;
    const char* Attenuation;
    const char* Error;  // nullptr: stored and closed
  } cases[] = {
      {"0", "800", "0", "Error : dot length not valid"},
      {"31", "800", "0", "Error : dot length not valid"},
      {"-5", "800", "0", "Error : dot length not valid"},
      {"", "800", "0", "Error : dot length not valid"},
      {"1", "299", "0", "Error : frequency not valid"},
      {"1", "2701", "0", "Error : frequency not valid"},
      {"1", "", "0", "Error : frequency not valid"},
      {"1", "800", "51", "Error : attenuation not valid"},
      {"1", "800", "", "Error : attenuation not valid"},
      {"0", "299", "51", "Error : dot length not valid"},  // only the first error shows
      {"9", "299", "51", "Error : frequency not valid"},
      {"1", "300", "0", nullptr},
      {"30", "2700", "50", nullptr},
      {"$A", "0x320", "50", nullptr},
  };
  for (const auto& c : cases) {
    Open(2);
    // A copy and not a reference, so that it still holds the old values after OK.
    const tQRSS before = State.Qrss[2];
    Fill(c.Dot, c.Frequency, c.Attenuation);
    Dialogs.Errors.clear();
    PressOk();
    const std::string trace = std::string(c.Dot) + "/" + c.Frequency + "/" + c.Attenuation;
    if (c.Error) {
      ASSERT_EQ(Dialogs.Errors.size(), 1u) << trace;
      EXPECT_EQ(Dialogs.Errors[0], std::string("Varnel v1.00\n") + c.Error) << trace;
      EXPECT_TRUE(Editor->isVisible()) << trace;
      EXPECT_EQ(State.Qrss[2].DotLength, before.DotLength) << trace;
      EXPECT_EQ(State.Qrss[2].Frequency, before.Frequency) << trace;
      EXPECT_EQ(Box("DotEdit")->text(), c.Dot) << trace;
      // A refused OK leaves the editor open, so it is closed without storing before the next row
      // opens it.
      Editor->reject();
    } else {
      EXPECT_TRUE(Dialogs.Errors.empty()) << trace;
      EXPECT_FALSE(Editor->isVisible()) << trace;
    }
  }
  // These come from the last row, which proves that the hexadecimal texts were stored by their
  // value.
  EXPECT_EQ(State.Qrss[2].DotLength, 10);
  EXPECT_EQ(State.Qrss[2].Frequency, 800);
  EXPECT_EQ(State.Qrss[2].Attenuation, 50);
}

TEST_F(MessageFormTest, OkStoresTheSlotAndMarksTheFileOutOfDateOnlyWhenSomethingChanged) {
  // OK with nothing edited must not mark the file as out of date, although it goes through the
  // same checks.
  Open(4);
  PressOk();
  EXPECT_FALSE(State.SettingsChanged);

  Open(4);
  Editor->findChild<QCheckBox*>("DisableBox")->setChecked(false);
  Box("MsgEdit")->setFocus();
  QTest::keyClicks(Box("MsgEdit"), "vvv de dl1abc");
  Fill("3", "1500", "6");
  PressOk();
  EXPECT_TRUE(State.SettingsChanged);
  const tQRSS& slot = State.Qrss[4];
  EXPECT_TRUE(slot.Enabled);
  EXPECT_EQ(slot.Text, "VVV DE DL1ABC");
  EXPECT_EQ(slot.DotLength, 3);
  EXPECT_EQ(slot.Frequency, 1500);
  EXPECT_EQ(slot.Attenuation, 6);
}

TEST_F(MessageFormTest, CancelLeavesTheSlotAsItWas) {
  Open(5);
  const tQRSS before = State.Qrss[5];
  Box("MsgEdit")->setText("SOS");
  Fill("5", "2000", "10");
  Editor->findChild<QCheckBox*>("DisableBox")->setChecked(false);
  QTest::mouseClick(Editor->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
  EXPECT_FALSE(Editor->isVisible());
  EXPECT_EQ(State.Qrss[5].Text, before.Text);
  EXPECT_EQ(State.Qrss[5].Frequency, before.Frequency);
  EXPECT_EQ(State.Qrss[5].Enabled, before.Enabled);
  EXPECT_FALSE(State.SettingsChanged);
  // Opening the slot again shows that the abandoned text was dropped from the boxes too and did
  // not just fail to reach the state.
  Open(5);
  EXPECT_EQ(Box("MsgEdit")->text(), "");
  EXPECT_EQ(Box("FreqEdit")->text(), "840");
  EXPECT_TRUE(Editor->findChild<QCheckBox*>("DisableBox")->isChecked());
}

TEST_F(MessageFormTest, EnterAndEscapePressNoButton) {
  Open(2);
  Box("MsgEdit")->setFocus();
  // A plain QDialog closes on Escape and presses its default button on Return or Enter, so the
  // editor has to hold these keys back.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(Box("MsgEdit"), key);
    EXPECT_TRUE(Editor->isVisible()) << key;
  }
  Editor->reject();
}

TEST_F(MessageFormTest, NumberBoxesTypeZeroForOtherKeys) {
  Open(2);
  auto* frequency = Box("FreqEdit");
  frequency->setText("12");
  frequency->setFocus();
  // The cursor goes to the end with nothing selected, so the keys add to "12" and do not replace
  // it.
  frequency->end(false);
  QTest::keyClicks(frequency, "A");
  EXPECT_EQ(frequency->text(), "120");
  // Only the first 5 fits, as the box then holds its four characters.
  QTest::keyClicks(frequency, "55");  // four characters may be typed
  EXPECT_EQ(frequency->text(), "1205");
  Editor->reject();
}

TEST_F(MessageFormTest, TheInfoLineFollowsTheTypedMessage) {
  Start();
  State.CwIdLength = 10;  // seconds; 170 of the 180 are left for the message
  Open(2);
  const QColor black(0, 0, 0);
  const QColor orange(0xFF, 0x7F, 0x00);
  auto* message = Box("MsgEdit");
  auto* dot = Box("DotEdit");
  dot->setText("10");
  EXPECT_EQ(Info(), "");  // a new dot length empties the line
  message->setFocus();
  QTest::keyClicks(message, "e");
  // "E" is 4 units with its gap, 40 s at a dot of 10 s. The 67 s are less than the bare 170 - 40
  // because a fit keeps some room free.
  EXPECT_EQ(Info(), "40 seconds (67 sec. remaining)");
  EXPECT_EQ(InfoColour(), black);
  dot->setText("30");
  EXPECT_EQ(Info(), "");
  // End changes no text, but a key press in the message box is enough to have the line worked out
  // anew with the dot length of 30 s: 4 units make 120 s, and 170 - 120 leaves 50.
  QTest::keyClick(message, Qt::Key_End);
  EXPECT_EQ(Info(), "120 seconds (inter-cycle space only 50 sec.)");
  EXPECT_EQ(InfoColour(), orange);
  // Fifteen letters of 120 s each come to 1800 s, far past the cycle, so the line turns red.
  QTest::keyClicks(message, "eeeeeeeeeeeeee");
  EXPECT_EQ(InfoColour(), QColor(0xFF, 0, 0));
  // Without a dot length there is nothing to calculate, so the line stays empty even after a key.
  dot->clear();
  QTest::keyClick(message, Qt::Key_End);
  EXPECT_EQ(Info(), "");
  Editor->reject();
}

// The line judges the message in the slot's keying mode, which the label's menu sets: DFCW
// sends "TT" in 8 units where CW takes 12.
TEST_F(MessageFormTest, TheInfoLineTimesTheSlotsKeyingMode) {
  WriteSettings({"M4 TT", "D4 10", "K4 DFCW", "M5 TT", "D5 10", "K5 FSK"});
  Start();
  State.CwIdLength = 10;
  Open(4);
  // The line is filled on opening, before a key is pressed: 8 units of 10 s.
  EXPECT_EQ(Info(), "80 seconds (27 sec. remaining)");
  QTest::keyClick(Box("MsgEdit"), Qt::Key_End);
  QTest::keyClicks(Box("MsgEdit"), "T");
  // A third "T" adds 4 units in DFCW, so 12 units make 120 s.
  EXPECT_EQ(Info(), "120 seconds (inter-cycle space only 50 sec.)");
  Editor->reject();
  Open(5);
  // FSK is timed like CW, so here two letters already take the 12 units.
  EXPECT_EQ(Info(), "120 seconds (inter-cycle space only 50 sec.)");
  Editor->reject();
}

}  // namespace
}  // namespace varnel
