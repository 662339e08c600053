#pragma once

#include <QSlider>

namespace varnel {

// A horizontal slider with a selection band, drawn in its groove from SelStart to SelEnd, so
// the chosen audio level shows as a filled band.
class TTrackBar : public QSlider {
  Q_OBJECT

 public:
  explicit TTrackBar(QWidget* parent = nullptr);

  int SelStart() const { return SelectionStart; }
  int SelEnd() const { return SelectionEnd; }
  void SetSelStart(int value);
  void SetSelEnd(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int SelectionStart = 0;
  int SelectionEnd = 0;
};

}  // namespace varnel
