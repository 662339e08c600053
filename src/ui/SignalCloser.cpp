/*
 * Turns stop signals into an ordinary close of the window. The handler writes a byte to one end of
 * a socket pair, the notifier wakes the event loop at the other, and SignalArrived dismisses modal
 * windows before closing the main one. The pair and the earlier signal actions are globals because
 * a handler receives no object.
 */
#include "ui/SignalCloser.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cassert>
#include <cerrno>
#include <csignal>

#include "schedule/SystemRunClock.h"

namespace varnel {

namespace {

int SignalPipe[2] = {-1, -1};  // [0] written by the handler, [1] read by the event loop
struct sigaction Previous[NSIG];

// Runs in the middle of arbitrary code, so it keeps to write, which is allowed in a handler, and
// restores errno for the code it interrupted.
extern "C" void OnSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(SignalPipe[0], &byte, 1);
  errno = saved;
}

}  // namespace

TSignalCloser::TSignalCloser(QWidget& window) : Window(window) {
  assert(SignalPipe[0] < 0 && "one signal closer per program");
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, SignalPipe) != 0) {
    SignalPipe[0] = SignalPipe[1] = -1;
    return;  // the close box still works; signals keep their default action
  }
  Notifier = std::make_unique<QSocketNotifier>(SignalPipe[1], QSocketNotifier::Read);
  connect(Notifier.get(), &QSocketNotifier::activated, this, &TSignalCloser::SignalArrived);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  const sigset_t stops = StopSignals();
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&stops, signal) == 1) ::sigaction(signal, &action, &Previous[signal]);
}

TSignalCloser::~TSignalCloser() {
  if (SignalPipe[0] < 0) return;
  const sigset_t stops = StopSignals();
  // The old actions return before the sockets close, so OnSignal cannot write to a closed
  // descriptor.
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&stops, signal) == 1) ::sigaction(signal, &Previous[signal], nullptr);
  Notifier.reset();
  ::close(SignalPipe[0]);
  ::close(SignalPipe[1]);
  SignalPipe[0] = SignalPipe[1] = -1;
}

void TSignalCloser::SignalArrived() {
  char bytes[16];
  // Empties the non-blocking socket, so several signals that arrived together cause one close.
  while (::read(SignalPipe[1], bytes, sizeof bytes) > 0) {
  }
  // A modal box or dialog would hold the close back: answer it the way its Cancel or No does.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    // A window that refuses to close would otherwise keep this loop going forever.
    if (QApplication::activeModalWidget() == modal) break;
  }
  Window.close();
}

}  // namespace varnel
