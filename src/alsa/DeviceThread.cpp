/*
 * Run puts a call into the single slot Pending, wakes Loop and waits on Done until the call is
 * counted as finished. One mutex guards this state, which the detached thread co-owns, so it
 * outlives the owner if a call is still running.
 */
#include "alsa/DeviceThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace varnel {

struct TDeviceThread::TShared {
  std::mutex Mutex;
  std::condition_variable Wake;  // the thread: a call or the end
  std::condition_variable Done;  // callers: a call finished
  std::function<void()> Pending;
  std::uint64_t Started = 0, Finished = 0;
  bool Busy = false;
  bool Quit = false;

  void Loop() {
    std::unique_lock lock(Mutex);
    for (;;) {
      Wake.wait(lock, [this] { return Quit || Pending; });
      if (!Pending) return;
      std::function<void()> call = std::move(Pending);
      // A moved-from std::function may still test as full, and Pending doubles as the "call
      // waiting" flag.
      Pending = nullptr;
      Busy = true;
      lock.unlock();
      call();
      call = nullptr;  // what it captured goes with it, outside the lock
      lock.lock();
      Busy = false;
      ++Finished;
      Done.notify_all();
    }
  }
};

TDeviceThread::TDeviceThread() : Shared(std::make_shared<TShared>()) {
  std::thread([shared = Shared] { shared->Loop(); }).detach();
}

TDeviceThread::~TDeviceThread() {
  std::lock_guard lock(Shared->Mutex);
  Shared->Quit = true;
  // Drops a call not yet begun; Loop then finds Quit with an empty slot and returns.
  Shared->Pending = nullptr;
  Shared->Wake.notify_all();
}

bool TDeviceThread::Run(std::function<void()> call, std::chrono::milliseconds limit) {
  std::unique_lock lock(Shared->Mutex);
  if (Shared->Busy || Shared->Pending) return false;
  Shared->Pending = std::move(call);
  // After call 1 overruns, the next accepted call gets ticket 2, so the late finish of 1 cannot
  // pass for its own.
  const std::uint64_t ticket = ++Shared->Started;
  Shared->Wake.notify_all();
  return Shared->Done.wait_for(lock, limit, [&] { return Shared->Finished >= ticket; });
}

bool TDeviceThread::Stuck() const {
  std::lock_guard lock(Shared->Mutex);
  return Shared->Busy || Shared->Pending;
}

}  // namespace varnel
