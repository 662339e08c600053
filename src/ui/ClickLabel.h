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

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace varnel
