/*
 * Draws frame and caption directly instead of through the widget style. The order matters: frame,
 * background patch, then text, each over the last.
 */
#include "ui/GroupBox.h"

#include <QPainter>

namespace varnel {

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int captionLeft = 8;

  // The top line runs through the caption's middle, at y = 7 for a height of 14. The -1s keep the
  // right and bottom lines inside the widget.
  const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame);

  // The caption's own background breaks the frame line behind it.
  const QRect caption(captionLeft, 0, metrics.horizontalAdvance(title()), metrics.height());
  painter.fillRect(caption, palette().brush(QPalette::Window));
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.setPen(palette().color(group, QPalette::WindowText));
  painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, title());
}

}  // namespace varnel
