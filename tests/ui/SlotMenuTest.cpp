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
  // Chooses "Key edges..." on slot n's menu, types `typed` into the dialog and presses `button`
  // (when the dialog is still open, it is then cancelled). Returns the range the dialog showed.
  QString EditEdges(int n, const QString& typed, const char* button = "OkButton") {
    QString range;
    RightClick(n);
    const bool opened =
        WithModal([&] { Action("EdgeAction")->trigger(); },
                  [&] {
                    auto* dialog = QApplication::activeModalWidget();
                    EXPECT_EQ(dialog->objectName(), "EdgeForm");
                    range = dialog->findChild<QLabel*>("RangeLabel")->text();
                    auto* box = dialog->findChild<TEditBox*>("EdgeEdit");
                    box->clear();
                    QTest::keyClicks(box, typed);
                    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
                  });
    EXPECT_TRUE(opened);
    return range;
  }
};

TEST_F(SlotMenuTest, KeyEdgesDialogShowsTheRangeAndStoresTheEdge) {
  WriteSettings({"D3 3"});
  Start();
  EXPECT_EQ(Action("EdgeAction")->text(), "Key edges...");
  EXPECT_EQ(ToolTip(3), "");  // 50 ms is not worth a word

  State.SettingsChanged = false;
  EXPECT_EQ(EditEdges(3, "600"), "10 to 1500 ms");
  EXPECT_EQ(State.Qrss[3].EdgeMs, 600);
  EXPECT_TRUE(State.SettingsChanged);
  EXPECT_EQ(ToolTip(3), "Key edges 600 ms");
  EXPECT_EQ(State.Qrss[2].EdgeMs, 50);
  EXPECT_TRUE(Dialogs.Errors.empty());

  // Out of range or not a number: the error, and the slot keeps its edge.
  for (const char* typed : {"9", "1501", "", "99999"}) {
    SCOPED_TRACE(typed);
    Dialogs.Errors.clear();
    EditEdges(3, typed);
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\nError : key edge not valid");
    EXPECT_EQ(State.Qrss[3].EdgeMs, 600);
  }
  // Cancel keeps the slot as it was; the limits themselves are accepted.
  EditEdges(3, "700", "CancelButton");
  EXPECT_EQ(State.Qrss[3].EdgeMs, 600);
  EditEdges(3, "1500");
  EXPECT_EQ(State.Qrss[3].EdgeMs, 1500);
  EXPECT_EQ(EditEdges(1, "10"), "10 to 500 ms");
  EXPECT_EQ(State.Qrss[1].EdgeMs, 10);
  EXPECT_EQ(ToolTip(1), "Key edges 10 ms");
}

TEST_F(SlotMenuTest, SettingsFileEdgesShowInTheTooltips) {
  WriteSettings({"D2 2", "E2 800", "E5 4000"});  // 4 s is more than half a 1 s dot
  Start();
  EXPECT_EQ(ToolTip(2), "Key edges 800 ms");
  EXPECT_EQ(State.Qrss[5].EdgeMs, 50);
  EXPECT_EQ(ToolTip(5), "");
}

// A Create or a run locks the settings: the slot's keying must not change under the beacon.
TEST_F(SlotMenuTest, LockedSettingsLockTheMenu) {
  Start();
  Form->EnableSettings(false);
  RightClick(4);
  for (QAction* action : Menu()->actions())
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  EXPECT_FALSE(WithModal([&] { Form->EdgeActionClick(); }, [] {}));
  EXPECT_EQ(State.Qrss[4].EdgeMs, 50);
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
TEST_F(SlotMenuTest, EditorKeepsTheKeyEdgesWithinHalfADot) {
  WriteSettings({"S6 TRUE", "M6 E", "D6 4", "E6 1800"});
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
    EXPECT_EQ(ToolTip(6), QString("Key edges %1 ms").arg(edge));
  }
}

}  // namespace
}  // namespace varnel
