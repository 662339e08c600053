/*
 * Checks what the window's edit boxes accept from the keyboard, from the clipboard and from the
 * program. Typed characters pass a filter and a length limit that depend on the box, a paste obeys
 * the limit but skips the number filter, and setText bypasses both. The tests use setText to
 * prepare a box, then send real key events to it.
 */
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include "UiFixture.h"
#include "ui/EditBox.h"

namespace varnel {
namespace {

using EditBoxTest = UiTest;

// Number boxes turn each character that is not a digit into 0, so 12:3x5 becomes 120305. The
// identification box converts to upper case within Latin-1; 0xFF stays as it is because its
// capital lies outside that set.
TEST_F(EditBoxTest, TypedKeysGoThroughTheFilters) {
  const struct {
    const char* Box;
    const char* Before;
    QString Typed;
    QString After;
  } cases[] = {
      {"CycleEdit", "", "a", "0"},
      {"CycleEdit", "", "123", "12"},  // two characters may be typed
      {"StartEdit", "", "12:3x5", "120305"},
      {"StartEdit", "", "1234567", "123456"},
      {"DurEdit", "", "9 9", "909"},
      {"CwIdEdit", "", "dl1abc/p", "DL1ABC/P"},
      {"CwIdEdit", "", QString::fromLatin1("\xE4\xE9\xFF"), QString::fromLatin1("\xC4\xC9\xFF")},
      {"CwIdEdit", "", "abcdefghijklmnopqrstuvwxyz0", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      // A longer text set by the program stays whole, but typing cannot lengthen it.
      {"CwIdEdit", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "x", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
  };
  Start();
  for (const auto& c : cases) {
    auto* box = Find<TEditBox>(c.Box);
    box->setText(c.Before);
    box->setFocus();
    Type(box, c.Typed);
    EXPECT_EQ(box->text(), c.After) << c.Box << " " << c.Typed.toStdString();
  }
}

// Control characters pass the number filter: Backspace still deletes, Ctrl+A still selects.
TEST_F(EditBoxTest, ControlKeysPassTheNumberFilter) {
  Start();
  auto* box = Find<TEditBox>("CycleEdit");
  box->setText("12");
  box->setFocus();
  // Puts the cursor at the end without selecting, so Backspace removes the 2 only.
  box->end(false);
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->text(), "1");
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  // Replaces the selected 1; had Ctrl+A been swallowed, the box would hold 17.
  QTest::keyClicks(box, "7");
  EXPECT_EQ(box->text(), "7");
}

TEST_F(EditBoxTest, CharactersOutsideLatin1CannotBeTyped) {
  Start();
  auto* box = Find<TEditBox>("CwIdEdit");
  box->setFocus();
  Type(box, QStringLiteral("\u20AC\u0416\u0153"));
  EXPECT_EQ(box->text(), "");
  // The number filter turns them into zeros like any other character.
  auto* cycle = Find<TEditBox>("CycleEdit");
  cycle->clear();
  cycle->setFocus();
  Type(cycle, QStringLiteral("\u20AC"));
  EXPECT_EQ(cycle->text(), "0");
}

// Only as much as fits is inserted: 9 followed by 45 gives 94. The identification box still
// converts to upper case and drops the euro sign and the tab.
TEST_F(EditBoxTest, PastedTextKeepsTheLengthLimitButIsNotFiltered) {
  const struct {
    const char* Box;
    const char* Before;
    QString Clipboard;
    QString After;
  } cases[] = {
      {"CycleEdit", "", "1a", "1a"},
      {"CycleEdit", "", "123", "12"},
      {"CycleEdit", "9", "45", "94"},
      {"CwIdEdit", "", QStringLiteral("ab\u20ACc\td"), "ABCD"},
      {"CwIdEdit", "ABCDEFGHIJKLMNOPQRST", "uvwxyz0123", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
  };
  Start();
  for (const auto& c : cases) {
    auto* box = Find<TEditBox>(c.Box);
    box->setText(c.Before);
    box->setFocus();
    box->end(false);
    QGuiApplication::clipboard()->setText(c.Clipboard);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), c.After) << c.Box << " " << c.Clipboard.toStdString();
  }
}

// Pasting over a selection frees the room the selection took.
TEST_F(EditBoxTest, PastingOverASelectionCountsWhatItReplaces) {
  Start();
  auto* box = Find<TEditBox>("CycleEdit");
  box->setText("12");
  box->setFocus();
  box->selectAll();
  // Both characters are selected, so two of the three fit; counting the old text as occupied would
  // leave no room.
  box->Paste("345");
  EXPECT_EQ(box->text(), "34");
}

}  // namespace
}  // namespace varnel
