#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace varnel {

// A thread that runs calls into a sound device one after another, so that the caller can give
// up on a call that does not come back in time: a sound server that is stopped (not dead) makes
// ALSA's PulseAudio plugin wait without a limit. A call that overran keeps the thread until it
// returns; meanwhile every new call is refused at once, so one hang costs the caller one time
// limit, not one per call. A thread still stuck when its owner goes is left behind on purpose
// (it holds nothing of the owner's and ends when its call returns).
class TDeviceThread {
 public:
  TDeviceThread();
  ~TDeviceThread();
  TDeviceThread(const TDeviceThread&) = delete;
  TDeviceThread& operator=(const TDeviceThread&) = delete;

  // Runs `call` on the thread and waits for it at most `limit`. True when it ran to its end in
  // time; false when it overran (it still runs to its end later) or was refused because an
  // earlier call has not come back. `call` must own or share whatever it touches: after a false
  // it may run on when the caller's locals are gone.
  bool Run(std::function<void()> call, std::chrono::milliseconds limit);
  // An earlier call has overrun and not yet come back.
  bool Stuck() const;

 private:
  struct TShared;
  std::shared_ptr<TShared> Shared;
};

}  // namespace varnel
