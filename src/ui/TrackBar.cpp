/*
 * Paints a horizontal slider with a highlighted band between two values. The setters store the
 * ends as given and ask for a repaint, and paintEvent fits them to the slider's range; the
 * slider's own value plays no part in the band.
 */
#include "ui/TrackBar.h"

#include <QStyleOptionSlider>
#include <QStylePainter>
#include <algorithm>

namespace varnel {

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void TTrackBar::SetSelStart(int value) {
  SelectionStart = value;
  update();
}

void TTrackBar::SetSelEnd(int value) {
  SelectionEnd = value;
  update();
}

void TTrackBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);

  // Groove and ticks first, then the band, then the handle on top of it.
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
  painter.drawComplexControl(QStyle::CC_Slider, option);

  // The ends may come in either order or lie outside the range: 120 and 30 on a 0 to 100 slider
  // give a band from 30 to 100. Equal ends draw none.
  const int from = std::clamp(std::min(SelectionStart, SelectionEnd), minimum(), maximum());
  const int to = std::clamp(std::max(SelectionStart, SelectionEnd), minimum(), maximum());
  if (to > from) {
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels the groove less one handle width, so the band is measured the
    // same way to line up with it. With a groove of 200 from 0 and a handle of 20, the value 50 of
    // 0 to 100 falls at 10 + 90 = 100.
    const int span = groove.width() - handle.width();
    const int left = groove.left() + handle.width() / 2 +
                     QStyle::sliderPositionFromValue(minimum(), maximum(), from, span);
    const int right = groove.left() + handle.width() / 2 +
                      QStyle::sliderPositionFromValue(minimum(), maximum(), to, span);
    const int height = std::max(2, groove.height() / 2);
    const QRect band(left, groove.center().y() - height / 2 + 1, right - left, height);
    painter.fillRect(band, palette().color(QPalette::Highlight));
  }

  option.subControls = QStyle::SC_SliderHandle;
  painter.drawComplexControl(QStyle::CC_Slider, option);
}

}  // namespace varnel
