#pragma once

#include <QLabel>

namespace varnel {

// A label that reports a click, as the message labels open the message editor.
class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  // The left button went up over the label (a disabled label reports nothing).
  void Click();
  // The right button (or the menu key) asks for the label's own menu at `globalPos`.
  void ContextMenu(const QPoint& globalPos);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace varnel
