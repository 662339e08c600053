/*
 * Turns stop signals, an absolute timer, wakes from other threads and one optional outside
 * descriptor into things poll can watch, so that WaitUntil sleeps on them together and reports
 * which one ended the wait. The constructor blocks the signals and opens the descriptors; the
 * destructor closes them and restores the mask. A stop latches in Signal or WokenToStop, which
 * nothing here clears, so once one is set later waits return Stop at once.
 */
#include "schedule/SystemRunClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace varnel {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                           SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR})
    sigaddset(&set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

namespace {

std::int64_t Ms(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

TSystemRunClock::TSystemRunClock() {
  const sigset_t set = StopSignals();
  // Blocked before the descriptor is made: an unblocked signal would take its default action and
  // end the process instead of queueing for SignalFd.
  pthread_sigmask(SIG_BLOCK, &set, &OldMask);
  SignalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  TimerFd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
  EventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (SignalFd < 0 || TimerFd < 0 || EventFd < 0)
    throw std::runtime_error("cannot make the run's timer: " + std::string(strerror(errno)));
}

TSystemRunClock::~TSystemRunClock() {
  if (TimerFd >= 0) ::close(TimerFd);
  if (SignalFd >= 0) ::close(SignalFd);
  if (EventFd >= 0) ::close(EventFd);
  pthread_sigmask(SIG_SETMASK, &OldMask, nullptr);
}

TUtcMs TSystemRunClock::UtcMs() const {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ms(t);
}

std::int64_t TSystemRunClock::SteadyMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Ms(t);
}

bool TSystemRunClock::TakeSignals() {
  signalfd_siginfo info{};
  // The non-blocking read empties the queue until it fails. The first signal's number is kept;
  // later ones are taken and dropped.
  while (::read(SignalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    if (Signal == 0) Signal = static_cast<int>(info.ssi_signo);
  return Signal != 0;
}

bool TSystemRunClock::StopRequested() { return TakeSignals() || WokenToStop; }

void TSystemRunClock::WakeOn(int fd, std::function<bool()> woken) {
  WakeFd = fd;
  Woken = std::move(woken);
}

void TSystemRunClock::Wake() {
  const std::uint64_t one = 1;
  // Only a full counter refuses, and then a wake is pending anyway.
  [[maybe_unused]] const ssize_t written = ::write(EventFd, &one, sizeof one);
}

IRunClock::TWake TSystemRunClock::WaitUntil(TUtcMs until) {
  if (TakeSignals() || WokenToStop) return TWake::Stop;
  itimerspec when{};
  // A moment at or before the epoch would disarm the timer: the least armed one is 1 ns.
  when.it_value.tv_sec = static_cast<time_t>(until > 0 ? until / 1000 : 0);
  // An until of 1500 gives 1 s and 500000000 ns.
  when.it_value.tv_nsec = until > 0 ? static_cast<long>(until % 1000) * 1000000 : 1;
  if (timerfd_settime(TimerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0)
    return TWake::Time;
  for (;;) {
    pollfd fds[4] = {
        {TimerFd, POLLIN, 0}, {SignalFd, POLLIN, 0}, {WakeFd, POLLIN, 0}, {EventFd, POLLIN, 0}};
    // poll passes over a descriptor of -1 (no WakeOn).
    if (::poll(fds, 4, -1) < 0) {
      if (errno == EINTR) continue;
      return TWake::Time;
    }
    // Looked at first, so that a stop wins when the timer or a wake is ready in the same pass.
    if ((fds[1].revents & POLLIN) && TakeSignals()) return TWake::Stop;
    // When Woken returns true, the loop polls again with the timer still armed for the same
    // moment. poll reports a descriptor for as long as it is readable, so the callback has to
    // drain it or the loop spins.
    if ((fds[2].revents & POLLIN) && !Woken()) {
      WokenToStop = true;
      return TWake::Stop;
    }
    if (fds[3].revents & POLLIN) {
      std::uint64_t wakes = 0;
      // Reading sets the counter back to zero, so several Wake calls made before it end one wait,
      // not several.
      [[maybe_unused]] const ssize_t taken = ::read(EventFd, &wakes, sizeof wakes);
      return TWake::Woken;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t expirations = 0;
      if (::read(TimerFd, &expirations, sizeof expirations) < 0 && errno == ECANCELED)
        return TWake::ClockSet;
      return TWake::Time;
    }
  }
}

}  // namespace varnel
