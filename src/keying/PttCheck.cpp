#include "keying/PttCheck.h"

#include <mutex>
#include <thread>

namespace varnel {

struct TPttCheck::TShared {
  std::unique_ptr<IPtt> Ptt;
  std::string Name;
  TWallTime Deadline;
  std::mutex Mutex;
  std::optional<std::string> Answer;
};

TPttCheck::TPttCheck(std::unique_ptr<IPtt> ptt, std::chrono::milliseconds limit)
    : Shared(std::make_shared<TShared>()) {
  Shared->Name = ptt->Name();
  Shared->Ptt = std::move(ptt);
  Shared->Deadline = std::chrono::system_clock::now() + limit;
  std::thread([shared = Shared] {
    IPtt& ptt = *shared->Ptt;
    std::string answer;
    if (const TPttOutcome opened = ptt.Open(); !opened.Ok) {
      answer = opened.Error;
    } else {
      bool keyed = false;
      const TPttOutcome read = ptt.GetPtt(keyed);
      answer = read.Ok ? shared->Name + " answers; the transmitter is " +
                             (keyed ? "keyed." : "not keyed.")
                       : read.Error;
      ptt.Close();
    }
    std::lock_guard lock(shared->Mutex);
    shared->Answer = answer;
  }).detach();
}

TPttCheck::~TPttCheck() = default;

std::optional<std::string> TPttCheck::Result(TWallTime now) const {
  std::lock_guard lock(Shared->Mutex);
  if (Shared->Answer) return Shared->Answer;
  if (now >= Shared->Deadline) return Shared->Name + " does not answer.";
  return std::nullopt;
}

}  // namespace varnel
