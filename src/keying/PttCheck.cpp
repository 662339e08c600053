/*
 * Opens a way of keying, reads the transmitter's state and closes it again on a detached thread,
 * while the caller polls Result. SetPtt is not called, so the check does not key. The shared state
 * outlives whichever side ends first.
 */
#include "keying/PttCheck.h"

#include <mutex>
#include <thread>

namespace varnel {

struct TPttCheck::TShared {
  std::unique_ptr<IPtt> Ptt;
  std::string Name;
  TWallTime Deadline;
  std::mutex Mutex;
  std::optional<TPttCheckResult> Answer;
};

TPttCheck::TPttCheck(std::unique_ptr<IPtt> ptt, std::chrono::milliseconds limit)
    : Shared(std::make_shared<TShared>()) {
  // Copied before the thread starts, so a timeout can name the rig without touching the object
  // that the thread may be blocked in.
  Shared->Name = ptt->Name();
  Shared->Ptt = std::move(ptt);
  Shared->Deadline = std::chrono::system_clock::now() + limit;
  std::thread([shared = Shared] {
    IPtt& ptt = *shared->Ptt;
    TPttCheckResult answer;
    if (const TPttOutcome opened = ptt.Open(); !opened.Ok) {
      answer.Text = opened.Error;
    } else {
      bool keyed = false;
      const TPttOutcome read = ptt.GetPtt(keyed);
      answer.Answered = read.Ok;
      answer.Text = read.Ok ? shared->Name + " answers; the transmitter is " +
                                  (keyed ? "keyed." : "not keyed.")
                            : read.Error;
      ptt.Close();
    }
    // Locked only once the device calls are over, so polling does not wait on them.
    std::lock_guard lock(shared->Mutex);
    shared->Answer = answer;
  }).detach();
}

TPttCheck::~TPttCheck() = default;

std::optional<TPttCheckResult> TPttCheck::Result(TWallTime now) const {
  std::lock_guard lock(Shared->Mutex);
  if (Shared->Answer) return Shared->Answer;
  if (now >= Shared->Deadline) return TPttCheckResult{false, Shared->Name + " does not answer."};
  return std::nullopt;
}

}  // namespace varnel
