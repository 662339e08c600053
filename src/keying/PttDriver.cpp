#include "keying/PttDriver.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

struct TPttDriver::TShared {
  std::mutex Mutex;
  std::condition_variable Wake;     // news for the driver's thread
  std::condition_variable Settled;  // a round of the driver's thread is done
  bool News = false;
  bool Quit = false;
  std::unique_ptr<TPttLine> Line;
  std::unique_ptr<TPttController> Controller;
  TWarn Warn;
  // The cycle waiting for the transmitter, with the moment its sound is planned for.
  TReady Waiting;
  std::optional<TWallTime> WaitingAt;
  // A cycle keyed in time, to be told when its sound may start.
  TReady Deferred;
  TWallTime DeferredAt{};
  std::thread Thread;

  void Notify() {
    News = true;
    Wake.notify_all();
  }
};

TPttDriver::TPttDriver(std::unique_ptr<IPtt> ptt, TPttTiming timing, TWarn warn,
                       std::chrono::milliseconds limit)
    : Rules(timing), Shared(std::make_shared<TShared>()) {
  TShared& s = *Shared;
  s.Warn = std::move(warn);
  // The line tells of every call it finishes; the driver's thread looks at it then.
  s.Line = std::make_unique<TPttLine>(std::move(ptt), limit, [&s] {
    std::lock_guard lock(s.Mutex);
    s.Notify();
  });
  s.Controller = std::make_unique<TPttController>(*s.Line, timing);
  s.Thread = std::thread([this] { Run(); });
}

TPttDriver::~TPttDriver() {
  TShared& s = *Shared;
  {
    std::lock_guard lock(s.Mutex);
    if (s.Controller->RunActive()) s.Controller->RunEnds(std::chrono::system_clock::now());
    s.Waiting = nullptr;
    s.Deferred = nullptr;
    s.Notify();
  }
  // A last unkeying for an owner that did not wait for it itself; a hung rig holds the owner up
  // a second at most.
  WaitUntilSettled(std::chrono::system_clock::now() + Rules.Tail + std::chrono::seconds(1));
  {
    std::lock_guard lock(s.Mutex);
    s.Quit = true;
    s.Wake.notify_all();
  }
  s.Thread.join();
  s.Controller.reset();
  s.Line.reset();  // outside the lock: the line's last call may still tell of itself
}

std::string TPttDriver::Name() const { return Shared->Line->Name(); }

void TPttDriver::Run() {
  TShared& s = *Shared;
  std::unique_lock lock(s.Mutex);
  while (!s.Quit) {
    s.News = false;
    const TWallTime now = std::chrono::system_clock::now();
    const TPttStep step = s.Controller->Poll(now);
    std::vector<std::function<void()>> calls;
    if (step.StartSound && s.Waiting) {
      if (s.WaitingAt && *s.WaitingAt < *step.StartSound && now < *step.StartSound) {
        s.Deferred = std::move(s.Waiting);
        s.DeferredAt = *step.StartSound;
      } else {
        calls.push_back([ready = std::move(s.Waiting), may = *step.StartSound] {
          ready({true, may, {}, false});
        });
      }
      s.Waiting = nullptr;
    }
    if (s.Deferred && now >= s.DeferredAt) {
      calls.push_back([ready = std::move(s.Deferred), may = s.DeferredAt] {
        ready({true, may, {}, false});
      });
      s.Deferred = nullptr;
    }
    const std::optional<std::string>& failed = step.RunFailed ? step.RunFailed : step.CycleFailed;
    if (failed && s.Waiting) {
      calls.push_back(
          [ready = std::move(s.Waiting), problem = *failed, first = step.RunFailed.has_value()] {
            ready({false, {}, problem, first});
          });
      s.Waiting = nullptr;
    }
    for (const std::string& warning : step.Warnings)
      if (s.Warn) calls.push_back([warn = s.Warn, warning] { warn(warning); });

    std::optional<TWallTime> next = s.Controller->NextDeadline(now);
    if (s.Deferred && (!next || s.DeferredAt < *next)) next = s.DeferredAt;
    s.Settled.notify_all();
    if (!calls.empty()) {
      lock.unlock();
      for (const auto& call : calls) call();
      lock.lock();
      continue;  // what the callbacks asked for is news
    }
    if (s.News || s.Quit) continue;
    if (next) {
      s.Wake.wait_until(lock, *next, [&] { return s.News || s.Quit; });
    } else {
      s.Wake.wait(lock, [&] { return s.News || s.Quit; });
    }
  }
}

void TPttDriver::CycleWanted(std::optional<TWallTime> at, TReady ready,
                             std::chrono::milliseconds decideAhead) {
  TShared& s = *Shared;
  std::lock_guard lock(s.Mutex);
  s.Controller->CycleWanted(std::chrono::system_clock::now(), at, decideAhead);
  s.Waiting = std::move(ready);
  s.WaitingAt = at;
  s.Deferred = nullptr;
  s.Notify();
}

void TPttDriver::Prepare() { Shared->Line->Prepare(); }

void TPttDriver::SoundEnds(TWallTime at) {
  std::lock_guard lock(Shared->Mutex);
  Shared->Controller->SoundEnds(at);
  Shared->Notify();
}

void TPttDriver::SoundFailed(TWallTime at) {
  std::lock_guard lock(Shared->Mutex);
  Shared->Controller->SoundFailed(at);
  Shared->Notify();
}

void TPttDriver::RunEnds(TWallTime soundStopped) {
  std::lock_guard lock(Shared->Mutex);
  Shared->Controller->RunEnds(soundStopped);
  Shared->Waiting = nullptr;
  Shared->Deferred = nullptr;
  Shared->Notify();
}

bool TPttDriver::RunActive() const {
  std::lock_guard lock(Shared->Mutex);
  return Shared->Controller->RunActive();
}

bool TPttDriver::Keyed() const {
  return Shared->Line->State(std::chrono::system_clock::now()).Keyed;
}

bool TPttDriver::WaitUntilSettled(TWallTime deadline) {
  TShared& s = *Shared;
  std::unique_lock lock(s.Mutex);
  s.Notify();  // a fresh look by the driver's thread; each of its rounds wakes this wait
  for (;;) {
    if (s.Controller->Settled(std::chrono::system_clock::now())) return true;
    if (std::chrono::system_clock::now() >= deadline) return false;
    s.Settled.wait_until(lock, deadline);
  }
}

}  // namespace varnel
