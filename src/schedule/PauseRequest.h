#pragma once

#include <atomic>

namespace varnel {

class IRunClock;

// A pause of the beacon's run, asked from other threads (the web page's Pause and Resume). The
// run follows it when its clock wakes it: a pause silences the sound at once and sends nothing
// until the resume, which sends again from the next planned start. An output waiting for a
// cycle's first sample gives the cycle up when a pause comes meanwhile, so nothing sounds after
// the pause was answered.
class TPauseRequest {
 public:
  // `paused`: how the run begins (a pause kept from an earlier run).
  TPauseRequest(IRunClock& clock, bool paused) : Clock(clock), Wanted(paused) {}
  TPauseRequest(const TPauseRequest&) = delete;
  TPauseRequest& operator=(const TPauseRequest&) = delete;

  // From any thread: wakes the run when it changes anything. True when it did.
  bool Set(bool paused);
  bool Paused() const { return Wanted.load(); }

 private:
  IRunClock& Clock;
  std::atomic<bool> Wanted;
};

}  // namespace varnel
