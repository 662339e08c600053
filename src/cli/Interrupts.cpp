/*
 * Records in a flag that a stop signal has come, for long work to poll through Interrupted.
 */
#include "cli/Interrupts.h"

#include <signal.h>

#include "schedule/SystemRunClock.h"

namespace varnel {

namespace {

volatile sig_atomic_t Caught = 0;

// Only sets the flag, as little else is allowed inside a signal handler.
void OnInterrupt(int) { Caught = 1; }

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  const sigset_t stops = StopSignals();
  // SIGPIPE is caught too, so writing to a closed pipe fails with an error instead of ending the
  // program.
  for (int signal = 1; signal < NSIG; ++signal)
    if (signal == SIGPIPE || sigismember(&stops, signal) == 1) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return Caught != 0; }

}  // namespace varnel
