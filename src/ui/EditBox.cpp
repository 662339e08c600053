/*
 * Takes over the ways a user can enter text in a QLineEdit, so that each passes the same filters.
 * Keys and composed characters go to Type, which asks the KeyPress hook first; Ctrl+V, the middle
 * button and the menu's Paste go to Paste, which does not. Both end in InsertWithinLimit, which
 * applies the length limit. Events that enter no text are left to QLineEdit, and a read-only box
 * keeps its key and input method handling.
 */
#include "ui/EditBox.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <limits>

#include "base/Latin1.h"

namespace varnel {

namespace {

bool IsLatin1(QChar c) { return c.unicode() <= 0xFF; }

bool IsControl(QChar c) { return c.unicode() < 32 || c.unicode() == 127; }

// Ctrl and Ctrl+Shift chords are shortcuts, not characters, even when they carry a text.
bool IsShortcut(const QKeyEvent* event) {
  // The keypad flag is dropped so that Ctrl with a keypad key still counts. Ctrl+Alt, which some
  // layouts send for AltGr, does not match and can enter its character.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  return mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
}

}  // namespace

void NumberBoxKeyPress(QChar& key) {
  // A comma becomes "0", but control characters stay as they are, so that Type drops them.
  if (!IsControl(key) && (key < QLatin1Char('0') || key > QLatin1Char('9'))) key = QLatin1Char('0');
}

TEditBox::TEditBox(QWidget* parent) : QLineEdit(parent) {
  // Dropped text would bypass the filters.
  setAcceptDrops(false);
  // Qt's own limit (32767 characters by default) would cut a text the program sets, such as a
  // long identification from the settings file; the typed limit is TypedMaxLength's.
  setMaxLength(std::numeric_limits<int>::max());
}

void TEditBox::SetKeyPress(TKeyPress keyPress) { KeyPress = std::move(keyPress); }

void TEditBox::SetUpperCase(bool upperCase) { UpperCase = upperCase; }

void TEditBox::SetTypedMaxLength(int maxLength) { MaxTyped = maxLength; }

QChar TEditBox::Normalised(QChar c) const {
  // Characters beyond Latin-1 pass unchanged, and the callers drop them. The unsigned cast keeps
  // codes from 0x80 up from turning negative where char is signed.
  if (UpperCase && IsLatin1(c))
    c = QChar(static_cast<unsigned char>(UpperCaseLatin1(static_cast<char>(c.unicode()))));
  return c;
}

void TEditBox::InsertWithinLimit(QString text) {
  if (MaxTyped > 0) {
    // insert() replaces the selection, so selected characters do not count: with a limit of 10 and
    // 3 of 8 characters selected, there is room for 5. A longer text set by the program leaves no
    // room, and nothing is entered.
    const qsizetype kept = this->text().size() - selectedText().size();
    const qsizetype room = MaxTyped - kept;
    if (room <= 0) return;
    text.truncate(room);
  }
  // insert() with an empty text would still delete the selection, so a rejected character must not
  // reach it.
  if (!text.isEmpty()) insert(text);
}

void TEditBox::Type(const QString& text) {
  QString entered;
  for (QChar c : text) {
    // The hook runs before the filters, so its replacement is upper-cased and checked too, and a
    // character beyond Latin-1 can still become a valid one.
    if (KeyPress) KeyPress(c);
    c = Normalised(c);
    if (IsLatin1(c) && !IsControl(c)) entered += c;
  }
  InsertWithinLimit(entered);
}

void TEditBox::Paste(const QString& text) {
  QString entered;
  for (QChar c : text) {
    c = Normalised(c);
    // Line breaks are dropped, not turned into spaces: "A", a break and "B" become "AB".
    if (IsLatin1(c) && !IsControl(c)) entered += c;
  }
  InsertWithinLimit(entered);
}

void TEditBox::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) return QLineEdit::keyPressEvent(event);
  // Tested first, as QLineEdit would otherwise paste the raw clipboard text.
  if (event->matches(QKeySequence::Paste)) {
    Paste(QGuiApplication::clipboard()->text());
    event->accept();
    return;
  }
  const QString text = event->text();
  // Backspace and Enter carry a control character and the arrow keys no text, so all of these keep
  // QLineEdit's handling.
  const bool printable = !text.isEmpty() && std::none_of(text.begin(), text.end(),
                                                         [](QChar c) { return IsControl(c); });
  if (!printable || IsShortcut(event)) return QLineEdit::keyPressEvent(event);
  Type(text);
  event->accept();
}

void TEditBox::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  emit KeyUp();
}

void TEditBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Switching to another window or opening a menu is not leaving the box.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    emit Exit();
}

void TEditBox::inputMethodEvent(QInputMethodEvent* event) {
  if (isReadOnly() || event->commitString().isEmpty()) return QLineEdit::inputMethodEvent(event);
  // Composed characters (dead keys, compose sequences) are typed characters too.
  const QString committed = event->commitString();
  // The base class gets the event without its committed text: it updates the composition and
  // removes the replaced range, and only then does Type enter the characters at the cursor.
  QInputMethodEvent rest(event->preeditString(), event->attributes());
  rest.setCommitString(QString(), event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&rest);
  Type(committed);
  event->accept();
}

void TEditBox::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Where the platform has a selection clipboard, QLineEdit's own middle-click paste would get
  // round the filters.
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly() &&
      rect().contains(event->position().toPoint())) {
    Paste(clipboard->text(QClipboard::Selection));
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TEditBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (!menu) return;
  // popup() returns at once, so the menu has to delete itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu's Paste goes through the same filters as Ctrl+V.
  const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* action : menu->actions()) {
    if (!action->text().startsWith(pasteText)) continue;
    // Without this QLineEdit's own paste would run as well and enter the text twice.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this,
            [this] { Paste(QGuiApplication::clipboard()->text()); });
  }
  menu->popup(event->globalPos());
}

}  // namespace varnel
