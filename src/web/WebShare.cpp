/*
 * Keeps the counts of streams, waits and queued connections under one mutex, so a check and the
 * increment after it are one step and two threads cannot both take the last place. A Begin that
 * returned false took nothing and must not be followed by its End.
 */
#include "web/WebShare.h"

#include <cassert>

namespace varnel {

TWebShare::TWebShare(std::size_t threads, std::size_t kept, std::size_t streams)
    : Threads(threads), Kept(kept), MaxStreams(streams) {
  assert(kept < threads && streams <= threads - kept);
}

bool TWebShare::BeginStream() {
  std::lock_guard lock(Lock);
  if (Now.Streams >= MaxStreams) return false;
  ++Now.Streams;
  return true;
}

void TWebShare::EndStream() {
  std::lock_guard lock(Lock);
  assert(Now.Streams > 0);
  --Now.Streams;
}

bool TWebShare::BeginWait() {
  std::lock_guard lock(Lock);
  // BeginStream does not look at the waits, so this sum may pass Threads. With 16 threads, 4 kept
  // and 8 streams open, the fifth wait is refused.
  if (Now.Waits + Now.Streams + Kept >= Threads) return false;
  ++Now.Waits;
  return true;
}

void TWebShare::EndWait() {
  std::lock_guard lock(Lock);
  assert(Now.Waits > 0);
  --Now.Waits;
}

void TWebShare::Queued() {
  std::lock_guard lock(Lock);
  ++Now.Queued;
}

void TWebShare::TakenUp() {
  std::lock_guard lock(Lock);
  assert(Now.Queued > 0);
  --Now.Queued;
}

bool TWebShare::SomeoneQueued() const {
  std::lock_guard lock(Lock);
  return Now.Queued > 0;
}

TWebShare::TCounts TWebShare::Counts() const {
  std::lock_guard lock(Lock);
  return Now;
}

}  // namespace varnel
