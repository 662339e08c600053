#pragma once

#include <signal.h>

#include <functional>

#include "schedule/BeaconRun.h"

namespace varnel {

// The signals whose default action ends the process, each of which asks a run to stop the way
// SIGTERM does (sound stopped, transmitter unkeyed, files cleaned): SIGKILL and SIGSTOP cannot
// be caught, a fault of the program's own (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS)
// cannot go on, and SIGPIPE is the writers' to take.
sigset_t StopSignals();

// The computer's clocks for an unattended run. The wait is a timer on the system clock at an
// absolute moment (so it wakes when the clock reads that moment, however long the wait), which
// the kernel cancels when the clock is set; the stop signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT and
// the others of StopSignals) arrive through a descriptor beside it, so a stop request ends any wait
// at once and is never lost between two. Wake, from another thread, writes to an event descriptor
// that is a third: no wait is missed.
//
// Construct it before any thread starts: it blocks the stop signals in the calling thread, and
// threads started later inherit that. The destructor puts the signal mask back.
class TSystemRunClock final : public IRunClock {
 public:
  TSystemRunClock();
  ~TSystemRunClock() override;
  TSystemRunClock(const TSystemRunClock&) = delete;
  TSystemRunClock& operator=(const TSystemRunClock&) = delete;

  TUtcMs UtcMs() const override;
  std::int64_t SteadyMs() override;
  TWake WaitUntil(TUtcMs until) override;
  void Wake() override;

  // A descriptor that wakes the waits when readable (the station's news: an edit of the
  // settings, a lost file): `woken` runs on the waiting thread and returns false when the run
  // must end, which it then does as on a stop request. One at a time.
  void WakeOn(int fd, std::function<bool()> woken);

  // A stop request has come; looks without waiting (for work done outside the waits).
  bool StopRequested();
  // The signal that asked to stop, 0 before one came.
  int StopSignal() const { return Signal; }

 private:
  // Takes pending stop signals; true when one came.
  bool TakeSignals();

  int TimerFd = -1;
  int SignalFd = -1;
  int Signal = 0;
  int EventFd = -1;  // Wake's
  int WakeFd = -1;
  std::function<bool()> Woken;
  bool WokenToStop = false;
  sigset_t OldMask{};
};

}  // namespace varnel
