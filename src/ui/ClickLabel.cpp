/*
 * Turns mouse and context menu events on a label into signals.
 */
#include "ui/ClickLabel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace varnel {

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The release comes here even after a drag off the label; the position check makes that no
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Click();
}

}  // namespace varnel

namespace varnel {

void TClickLabel::contextMenuEvent(QContextMenuEvent* event) {
  // Accepting keeps the event from going on to the parent widget.
  event->accept();
  emit ContextMenu(event->globalPos());
}

}  // namespace varnel
