#include "ui/WindowDestroyCloser.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <cstdint>

namespace varnel {

namespace {

// DestroyNotify as the X protocol puts it on the wire (the same bytes as xcb's struct).
struct TDestroyNotify {
  std::uint8_t ResponseType;
  std::uint8_t Pad;
  std::uint16_t Sequence;
  std::uint32_t Event;
  std::uint32_t Window;
};
constexpr std::uint8_t DestroyNotify = 17;

}  // namespace

TWindowDestroyCloser::TWindowDestroyCloser(QWidget& window) : Window(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TWindowDestroyCloser::~TWindowDestroyCloser() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool TWindowDestroyCloser::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !Window.isVisible()) return false;
  const auto* event = static_cast<const TDestroyNotify*>(message);
  if ((event->ResponseType & 0x7F) != DestroyNotify) return false;
  if (event->Window != static_cast<std::uint32_t>(Window.winId())) return false;
  // Close once the X event has been handled, not from inside the filter.
  QMetaObject::invokeMethod(&Window, &QWidget::close, Qt::QueuedConnection);
  return false;
}

}  // namespace varnel
