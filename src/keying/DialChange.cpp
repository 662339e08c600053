/*
 * Changes a rig's dial and proves it by reading it back, either in the caller's thread or on a
 * detached one that is polled through Result. The thread and the TDialChange share ownership of
 * TShared, so either may end first.
 */
#include "keying/DialChange.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "keying/DialFrequency.h"

namespace varnel {

TDialResult ChangeDial(IRigDial& dial, std::int64_t hz) {
  TDialResult result;
  const std::string asked = DialMhzText(hz) + " MHz";
  if (const TPttOutcome opened = dial.Open(); !opened.Ok) {
    result.Text = opened.Error;
    return result;
  }
  if (const TPttOutcome set = dial.SetDial(hz); !set.Ok) {
    result.Text = set.Error;
  } else {
    std::int64_t read = 0;
    if (const TPttOutcome got = dial.GetDial(read); !got.Ok) {
      result.Text = got.Error;
    } else {
      // Kept on a mismatch too, so the caller can see where the rig really is. Asked for
      // 10,138,700, a reading of 10,138,701 passes and 10,138,710 fails.
      result.ReadHz = read;
      result.Ok = std::llabs(read - hz) <= DialToleranceHz;
      result.Text = result.Ok ? dial.Name() + " is on " + asked + " USB"
                              : dial.Name() + " answers " + DialMhzText(read) + " MHz for " + asked;
    }
  }
  // Reached after a failed set or read as well; only a failed Open returns earlier.
  dial.Close();
  return result;
}

// Name and Deadline are set before the thread starts and not changed after, so the mutex has only
// Answer to guard.
struct TDialChange::TShared {
  std::unique_ptr<IRigDial> Dial;
  std::string Name;
  std::chrono::system_clock::time_point Deadline;
  std::mutex Mutex;
  std::optional<TDialResult> Answer;
};

TDialChange::TDialChange(std::unique_ptr<IRigDial> dial, std::int64_t hz,
                         std::chrono::milliseconds limit,
                         std::chrono::system_clock::time_point begun)
    : Shared(std::make_shared<TShared>()) {
  Shared->Name = dial->Name();
  Shared->Dial = std::move(dial);
  Shared->Deadline = begun + limit;
  std::thread([shared = Shared, hz] {
    // Runs before the lock is taken, so Result does not block while the rig is slow.
    TDialResult answer = ChangeDial(*shared->Dial, hz);
    std::lock_guard lock(shared->Mutex);
    shared->Answer = std::move(answer);
  }).detach();
}

TDialChange::~TDialChange() = default;

std::optional<TDialResult> TDialChange::Result(std::chrono::system_clock::time_point now) const {
  std::lock_guard lock(Shared->Mutex);
  // Looked at before the deadline, so an answer that comes late still replaces the timeout
  // failure.
  if (Shared->Answer) return Shared->Answer;
  if (now >= Shared->Deadline)
    return TDialResult{false, std::nullopt, Shared->Name + " does not answer."};
  return std::nullopt;
}

}  // namespace varnel
