#pragma once

#include <QAbstractNativeEventFilter>

class QWidget;

namespace varnel {

// A tool that destroys the main window's X window from outside (xdotool windowclose, a
// session manager) would otherwise leave the program running without a window, the speaker
// line never put back and the settings never written. This filter sees the X server's
// DestroyNotify for the window and closes it through the usual shut-down sequence.
class TWindowDestroyCloser : public QAbstractNativeEventFilter {
 public:
  explicit TWindowDestroyCloser(QWidget& window);
  ~TWindowDestroyCloser() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget& Window;
};

}  // namespace varnel
