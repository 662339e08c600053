#include "cli/Interrupts.h"

#include <signal.h>

#include <initializer_list>

namespace varnel {

namespace {

volatile sig_atomic_t Caught = 0;

void OnInterrupt(int) { Caught = 1; }

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return Caught != 0; }

}  // namespace varnel
