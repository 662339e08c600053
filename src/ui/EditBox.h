#pragma once

#include <QLineEdit>
#include <functional>

namespace varnel {

// A one-line edit box as the beacon's windows need it: a key-press hook that may replace the
// typed character, upper case for what is typed or pasted, a length limit that binds typing
// and pasting but not a text set by the program (which is never cut, however long), and
// Latin-1 characters only, since the engine and the settings file keep 8-bit text.
class TEditBox : public QLineEdit {
  Q_OBJECT

 public:
  using TKeyPress = std::function<void(QChar& key)>;

  explicit TEditBox(QWidget* parent = nullptr);

  // Called for every typed printable character before it is entered; it may replace it.
  void SetKeyPress(TKeyPress keyPress);
  void SetUpperCase(bool upperCase);
  // 0 means no limit.
  void SetTypedMaxLength(int maxLength);
  int TypedMaxLength() const { return MaxTyped; }

  // Enters text as the user's paste does: not through the key-press hook, but upper-cased,
  // Latin-1 only, without control characters and cut to the length limit.
  void Paste(const QString& text);

 signals:
  // The box lost the focus to another control of its window (not to another window).
  void Exit();
  // A key was released in the box.
  void KeyUp();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Type(const QString& text);
  QChar Normalised(QChar c) const;
  void InsertWithinLimit(QString text);

  TKeyPress KeyPress;
  bool UpperCase = false;
  int MaxTyped = 0;
};

// The filter of the number boxes: a typed character that is not a digit is entered as "0".
void NumberBoxKeyPress(QChar& key);

}  // namespace varnel
