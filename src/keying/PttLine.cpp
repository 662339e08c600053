#include "keying/PttLine.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnel {

namespace {

std::string SecondsText(std::chrono::milliseconds limit) {
  const auto tenths = (limit.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
}

}  // namespace

// What the line and its thread share. The thread holds it too, so a call that never returns
// leaves nothing dangling when the line goes.
struct TPttLine::TShared {
  std::unique_ptr<IPtt> Ptt;  // touched by the thread alone
  std::string Name;
  std::chrono::milliseconds Limit;

  mutable std::mutex Mutex;
  std::condition_variable Wake;  // a request, or the end
  std::condition_variable Done;  // a call returned
  // What the thread is to do next: key (true), unkey (false), or nothing yet but be ready.
  std::optional<bool> Pending;
  bool PreparePending = false;
  bool LastRequested = false;
  bool Running = false;
  bool Quit = false;
  std::uint64_t CallNumber = 0;
  std::uint64_t DoneCall = 0;
  TWallTime CallStarted{};
  bool Keyed = false;
  TWallTime Since{};
  std::string Error;
  std::uint64_t ErrorCall = 0;
  std::optional<std::chrono::milliseconds> Latency;  // of the last call on an open connection

  std::mutex ChangedMutex;  // held while the callback runs, so the line can take it away safely
  std::function<void()> Changed;

  // One call on the open connection, timed: keying (true), unkeying (false), or reading the
  // transmitter's state (nothing), which readies the line without changing anything.
  TPttOutcome Call(std::optional<bool> keyed, std::optional<std::chrono::milliseconds>& took) {
    const auto began = std::chrono::steady_clock::now();
    bool read = false;
    TPttOutcome outcome = keyed ? Ptt->SetPtt(*keyed) : Ptt->GetPtt(read);
    if (outcome.Ok)
      took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - began);
    return outcome;
  }

  TPttOutcome Perform(std::optional<bool> keyed, std::optional<std::chrono::milliseconds>& took) {
    const bool wasOpen = Ptt->IsOpen();
    if (!wasOpen) {
      if (TPttOutcome opened = Ptt->Open(); !opened.Ok) return opened;
    }
    TPttOutcome outcome = Call(keyed, took);
    if (outcome.Ok) return outcome;
    Ptt->Close();
    if (!wasOpen) return outcome;
    if (TPttOutcome opened = Ptt->Open(); !opened.Ok) return opened;
    outcome = Call(keyed, took);
    if (!outcome.Ok) Ptt->Close();
    return outcome;
  }

  void Tell() {
    std::lock_guard changedLock(ChangedMutex);
    if (Changed) Changed();
  }

  static void Run(std::shared_ptr<TShared> self) {
    TShared& s = *self;
    std::unique_lock lock(s.Mutex);
    for (;;) {
      s.Wake.wait(lock, [&] { return s.Pending.has_value() || s.PreparePending || s.Quit; });
      if (!s.Pending && !(s.PreparePending && !s.Quit)) break;
      const std::optional<bool> keyed = s.Pending;
      s.Pending.reset();
      s.PreparePending = false;
      s.Running = true;
      ++s.CallNumber;
      s.CallStarted = std::chrono::system_clock::now();
      lock.unlock();
      // The call's deadline is news too: whoever waits on the line learns of it now.
      s.Tell();

      std::optional<std::chrono::milliseconds> took;
      const TPttOutcome outcome = s.Perform(keyed, took);

      lock.lock();
      s.Running = false;
      s.DoneCall = s.CallNumber;
      if (took) s.Latency = took;
      if (outcome.Ok) {
        if (keyed) {
          s.Keyed = *keyed;
          s.Since = std::chrono::system_clock::now();
        }
        s.Error.clear();
      } else {
        s.Error = outcome.Error;
        s.ErrorCall = s.CallNumber;
      }
      s.Done.notify_all();
      lock.unlock();
      s.Tell();
      lock.lock();
    }
    lock.unlock();
    s.Ptt->Close();
  }
};

TPttLine::TPttLine(std::unique_ptr<IPtt> ptt, std::chrono::milliseconds limit,
                   std::function<void()> changed)
    : Shared(std::make_shared<TShared>()) {
  Shared->Name = ptt->Name();
  Shared->Ptt = std::move(ptt);
  Shared->Limit = limit;
  Shared->Changed = std::move(changed);
  std::thread(TShared::Run, Shared).detach();
}

TPttLine::~TPttLine() {
  TShared& s = *Shared;
  {
    std::lock_guard changedLock(s.ChangedMutex);
    s.Changed = nullptr;
  }
  std::unique_lock lock(s.Mutex);
  // Whoever drops the line without unkeying first still leaves the transmitter unkeyed.
  if (s.LastRequested) {
    s.Pending = false;
    s.LastRequested = false;
    s.Wake.notify_all();
  }
  s.Quit = true;
  s.Wake.notify_all();
  // Each call is waited for until its own deadline; one that has overrun already is not.
  const TWallTime entered = std::chrono::system_clock::now();
  s.PreparePending = false;
  while (s.Running || s.Pending) {
    const TWallTime deadline = s.Running ? s.CallStarted + s.Limit : entered + s.Limit;
    if (std::chrono::system_clock::now() >= deadline) break;
    s.Done.wait_until(lock, deadline);
  }
}

std::string TPttLine::Name() const { return Shared->Name; }

void TPttLine::Request(bool keyed) {
  std::lock_guard lock(Shared->Mutex);
  Shared->Pending = keyed;
  Shared->LastRequested = keyed;
  Shared->Wake.notify_all();
}

void TPttLine::Prepare() {
  std::lock_guard lock(Shared->Mutex);
  if (Shared->Pending || Shared->Running) return;
  Shared->PreparePending = true;
  Shared->Wake.notify_all();
}

TPttLineState TPttLine::State(TWallTime now) const {
  const TShared& s = *Shared;
  std::lock_guard lock(s.Mutex);
  TPttLineState state;
  state.Busy = s.Running || s.Pending.has_value() || s.PreparePending;
  state.Latency = s.Latency;
  state.Keyed = s.Keyed;
  state.Since = s.Since;
  state.Error = s.Error;
  state.ErrorCall = s.ErrorCall;
  state.Begun = s.CallNumber;
  state.Done = s.DoneCall;
  if (s.Running) {
    state.Deadline = s.CallStarted + s.Limit;
    if (now >= *state.Deadline) {
      state.Error = s.Name + " does not answer (nothing within " + SecondsText(s.Limit) + " s)";
      state.ErrorCall = s.CallNumber;
    }
  }
  return state;
}

}  // namespace varnel
