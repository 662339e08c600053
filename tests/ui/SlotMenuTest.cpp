#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "UiFixture.h"
#include "ui/EditBox.h"
#include "ui/MessageForm.h"

namespace varnel {
namespace {

// The message labels' own menu and its dialogs.
class SlotMenuTest : public UiTest {
 protected:
  QMenu* Menu() { return Find<QMenu>("SlotMenu"); }
  QAction* Action(const char* name) {
    QAction* action = Menu()->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  // Opens slot n's menu as a right click on its label does, then closes it again.
  void RightClick(int n) {
    Form->MsgLabelContextMenu(n, QPoint(0, 0));
    Menu()->hide();
  }
  QString ToolTip(int n) {
    return Find<QLabel>(("Msg" + std::to_string(n) + "Label").c_str())->toolTip();
  }
  // Chooses "Key edges..." or "Shift..." on slot n's menu, types `typed` into the dialog and
  // presses `button` (when the dialog is still open, it is then cancelled). Returns the range
  // the dialog showed.
  QString EditEdges(int n, const QString& typed, const char* button = "OkButton") {
    return EditNumber("Edge", n, typed, button);
  }
  QString EditShift(int n, const QString& typed, const char* button = "OkButton") {
    return EditNumber("Shift", n, typed, button);
  }
  QString EditNumber(const std::string& name, int n, const QString& typed, const char* button) {
    QString range;
    RightClick(n);
    const bool opened =
        WithModal([&] { Action((name + "Action").c_str())->trigger(); },
                  [&] {
                    auto* dialog = QApplication::activeModalWidget();
                    EXPECT_EQ(dialog->objectName().toStdString(), name + "Form");
                    EXPECT_EQ(dialog->findChild<QLabel*>("SlotLabel")->text(),
                              QString("QRSS message %1 :").arg(n));
                    range = dialog->findChild<QLabel*>("RangeLabel")->text();
                    auto* box = dialog->findChild<TEditBox*>(QString::fromStdString(name + "Edit"));
                    box->clear();
                    QTest::keyClicks(box, typed);
                    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
                  });
    EXPECT_TRUE(opened);
    return range;
  }
  // Each of `typed`, OK'd in the dialog, shows `error` and leaves slot n's number at `kept`.
  void ExpectRefused(const std::string& name, int n, std::initializer_list<const char*> typed,
                     const char* error, std::uint16_t tQRSS::*number, std::uint16_t kept) {
    for (const char* text : typed) {
      SCOPED_TRACE(text);
      Dialogs.Errors.clear();
      EditNumber(name, n, text, "OkButton");
      ASSERT_EQ(Dialogs.Errors.size(), 1u);
      EXPECT_EQ(Dialogs.Errors[0], error);
      EXPECT_EQ(State.Qrss[n].*number, kept);
    }
  }
};

TEST_F(SlotMenuTest, KeyEdgesDialogShowsTheRangeAndStoresTheEdge) {
  WriteSettings({"D3 3"});
  Start();
  EXPECT_EQ(Action("EdgeAction")->text(), "Key edges...");
  EXPECT_EQ(ToolTip(3), "CW");  // 50 ms is not worth a word

  State.SettingsChanged = false;
  EXPECT_EQ(EditEdges(3, "600"), "10 to 1500 ms");
  EXPECT_EQ(State.Qrss[3].EdgeMs, 600);
  EXPECT_TRUE(State.SettingsChanged);
  EXPECT_EQ(ToolTip(3), "CW, key edges 600 ms");
  EXPECT_EQ(State.Qrss[2].EdgeMs, 50);
  EXPECT_TRUE(Dialogs.Errors.empty());

  // Out of range or not a number: the error, and the slot keeps its edge.
  ExpectRefused("Edge", 3, {"9", "1501", "", "99999"}, "Varnel v1.00\nError : key edge not valid",
                &tQRSS::EdgeMs, 600);
  // Cancel keeps the slot as it was; the limits themselves are accepted.
  EditEdges(3, "700", "CancelButton");
  EXPECT_EQ(State.Qrss[3].EdgeMs, 600);
  EditEdges(3, "1500");
  EXPECT_EQ(State.Qrss[3].EdgeMs, 1500);
  EXPECT_EQ(EditEdges(1, "10"), "10 to 500 ms");
  EXPECT_EQ(State.Qrss[1].EdgeMs, 10);
  EXPECT_EQ(ToolTip(1), "CW, key edges 10 ms");
}

TEST_F(SlotMenuTest, TheSettingsFilesKeyingShowsInTheTooltips) {
  WriteSettings({"D2 2", "E2 800", "E5 4000", "K3 FSK", "H3 12", "K4 DFCW", "E4 70", "K6 fsk"});
  Start();  // 4 s is more than half a 1 s dot; "fsk" is no mode
  EXPECT_EQ(ToolTip(1), "CW");
  EXPECT_EQ(ToolTip(2), "CW, key edges 800 ms");
  EXPECT_EQ(ToolTip(3), "FSK-CW, shift 12 Hz");
  EXPECT_EQ(ToolTip(4), "DFCW, shift 5 Hz, key edges 70 ms");
  EXPECT_EQ(ToolTip(5), "CW");
  EXPECT_EQ(ToolTip(6), "CW");
}

TEST_F(SlotMenuTest, ModesAreCheckedChoicesOfTheSlotsMenu) {
  // "00" at a 4 s dot: 44 units, 176 s in CW, needing the inter-cycle space of a 3 min cycle;
  // in DFCW 24 units, 96 s, which fits.
  WriteSettings({"S5 TRUE", "M5 00", "D5 4"});
  Start();
  EXPECT_EQ(Menu()->actions().size(), 6);  // three modes, a separator, two dialogs
  const struct {
    const char* Name;
    const char* Text;
    TKeyingMode Mode;
    const char* ToolTip;
    TColour Colour;
  } cases[] = {
      {"DfcwAction", "DFCW", TKeyingMode::Dfcw, "DFCW, shift 5 Hz", 0xD0FFD0},
      {"FskCwAction", "FSK-CW", TKeyingMode::FskCw, "FSK-CW, shift 5 Hz", 0x80B0FF},
      {"CwAction", "CW", TKeyingMode::Cw, "CW", 0x80B0FF},
  };
  RightClick(5);
  EXPECT_TRUE(Action("CwAction")->isChecked());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Action(c.Name)->text(), c.Text);
    EXPECT_TRUE(Action(c.Name)->isCheckable());
    State.SettingsChanged = false;
    RightClick(5);
    Action(c.Name)->trigger();
    EXPECT_EQ(State.Qrss[5].Mode, c.Mode);
    EXPECT_TRUE(State.SettingsChanged);
    EXPECT_EQ(ToolTip(5), c.ToolTip);
    EXPECT_EQ(Find("Msg5Label")->palette().color(QPalette::Window), Colour(c.Colour));
    // The menu opens on the slot's own mode, and on another slot's for that slot.
    RightClick(5);
    for (const auto& other : cases)
      EXPECT_EQ(Action(other.Name)->isChecked(), other.Mode == c.Mode) << other.Text;
    RightClick(6);
    EXPECT_TRUE(Action("CwAction")->isChecked());
  }
  EXPECT_EQ(State.Qrss[6].Mode, TKeyingMode::Cw);
}

TEST_F(SlotMenuTest, ShiftDialogShowsTheRangeAndStoresTheShift) {
  WriteSettings({"K7 DFCW"});
  Start();
  EXPECT_EQ(EditShift(7, "100"), "1 to 100 Hz");
  EXPECT_EQ(State.Qrss[7].Shift, 100);
  EXPECT_EQ(ToolTip(7), "DFCW, shift 100 Hz");
  EditShift(7, "1");
  EXPECT_EQ(State.Qrss[7].Shift, 1);
  ExpectRefused("Shift", 7, {"0", "101", ""}, "Varnel v1.00\nError : shift not valid",
                &tQRSS::Shift, 1);
  // A CW slot keeps a shift for when it changes mode; its tooltip does not show it.
  EditShift(2, "9");
  EXPECT_EQ(State.Qrss[2].Shift, 9);
  EXPECT_EQ(ToolTip(2), "CW");
}

// A Create or a run locks the settings: the slot's keying must not change under the beacon.
TEST_F(SlotMenuTest, LockedSettingsLockTheMenu) {
  Start();
  Form->EnableSettings(false);
  RightClick(4);
  for (QAction* action : Menu()->actions())
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  EXPECT_FALSE(WithModal([&] { Form->EdgeActionClick(); }, [] {}));
  EXPECT_FALSE(WithModal([&] { Form->ShiftActionClick(); }, [] {}));
  Form->ModeActionClick(TKeyingMode::Dfcw);
  EXPECT_EQ(State.Qrss[4].EdgeMs, 50);
  EXPECT_EQ(State.Qrss[4].Shift, 5);
  EXPECT_EQ(State.Qrss[4].Mode, TKeyingMode::Cw);
  // A right click on a locked label does not reach the slot's menu at all.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
  QApplication::sendEvent(Find("Msg4Label"), &click);
  EXPECT_FALSE(Menu()->isVisible());

  Form->EnableSettings(true);
  RightClick(4);
  for (QAction* action : Menu()->actions())
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
}

// The editor stores the five fields it shows and keeps the menu's choices; a dot too short for
// the slot's key edges cuts them to half the new dot.
TEST_F(SlotMenuTest, EditorKeepsTheMenusChoicesWithTheEdgesWithinHalfADot) {
  WriteSettings({"S6 TRUE", "M6 E", "D6 4", "E6 1800", "K6 FSK", "H6 30"});
  Start();
  for (const auto& [dot, edge] : {std::pair{"3", 1500}, std::pair{"20", 1500}}) {
    SCOPED_TRACE(dot);
    const bool opened =
        WithModal([&] { QTest::mouseClick(Find("Msg6Label"), Qt::LeftButton); },
                  [&] {
                    auto& editor = Form->MessageForm();
                    editor.findChild<TEditBox*>("DotEdit")->setText(dot);
                    QTest::mouseClick(editor.findChild<QPushButton*>("OkButton"), Qt::LeftButton);
                  });
    EXPECT_TRUE(opened);
    EXPECT_EQ(State.Qrss[6].EdgeMs, edge);
    EXPECT_EQ(State.Qrss[6].Mode, TKeyingMode::FskCw);
    EXPECT_EQ(State.Qrss[6].Shift, 30);
    EXPECT_EQ(ToolTip(6), QString("FSK-CW, shift 30 Hz, key edges %1 ms").arg(edge));
  }
}

}  // namespace
}  // namespace varnel
