#pragma once

#include <QGroupBox>

namespace varnel {

// A group box whose caption sits on its frame line, leaving the whole inside to its controls
// (the message labels start 16 pixels below the top edge).
class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace varnel
