#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace varnel {

// Turns SIGTERM, SIGINT, SIGHUP and every other signal whose default would end the program
// (StopSignals: SIGQUIT, SIGUSR1, ...) into a close of the main window, so a logout, a service
// stop or a stray signal runs the same shut-down as the close box (the transmitter unkeyed). The
// signal handler only writes a byte to a socket pair; the event loop reads it and does the closing.
// One instance per program.
class TSignalCloser : public QObject {
  Q_OBJECT

 public:
  explicit TSignalCloser(QWidget& window);
  ~TSignalCloser() override;

 private:
  void SignalArrived();

  QWidget& Window;
  std::unique_ptr<QSocketNotifier> Notifier;
};

}  // namespace varnel
