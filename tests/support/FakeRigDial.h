#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keying/RigDial.h"

namespace varnel {

// A rig's dial as a test sees it. Calls may come from a dial change's thread: every field is
// behind the mutex, and calls wait while Held.
struct TFakeDialRig {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Held = false;
  bool FailOpen = false;
  bool RefuseSet = false;
  int RefuseSets = 0;               // the next SetDials that fail
  std::int64_t AnswerOffsetHz = 0;  // the rig reads back this far from what it was set to
  std::int64_t DialHz = 0;
  std::vector<std::string> Log;  // "open", "set 10138700", "get", "close"

  void Hold(bool held) {
    std::lock_guard lock(Mutex);
    Held = held;
    Changed.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(Mutex);
    return Log;
  }
};

class TFakeRigDial : public IRigDial {
 public:
  explicit TFakeRigDial(std::shared_ptr<TFakeDialRig> rig, std::string name = "fake rig")
      : Rig(std::move(rig)), RigName(std::move(name)) {}
  std::string Name() const override { return RigName; }
  TPttOutcome Open() override {
    std::unique_lock lock(Rig->Mutex);
    Rig->Log.push_back("open");
    Rig->Changed.wait(lock, [&] { return !Rig->Held; });
    if (Rig->FailOpen) return TPttOutcome::Failure(RigName + ": cannot open");
    return {};
  }
  TPttOutcome SetDial(std::int64_t hz) override {
    std::lock_guard lock(Rig->Mutex);
    Rig->Log.push_back("set " + std::to_string(hz));
    if (Rig->RefuseSet || Rig->RefuseSets > 0) {
      --Rig->RefuseSets;
      return TPttOutcome::Failure(RigName + ": cannot set the dial");
    }
    Rig->DialHz = hz + Rig->AnswerOffsetHz;
    return {};
  }
  TPttOutcome GetDial(std::int64_t& hz) override {
    std::lock_guard lock(Rig->Mutex);
    Rig->Log.push_back("get");
    hz = Rig->DialHz;
    return {};
  }
  void Close() override {
    std::lock_guard lock(Rig->Mutex);
    Rig->Log.push_back("close");
  }

 private:
  std::shared_ptr<TFakeDialRig> Rig;
  std::string RigName;
};

class TFakeRigDialFactory : public IRigDialFactory {
 public:
  explicit TFakeRigDialFactory(std::shared_ptr<TFakeDialRig> rig) : Rig(std::move(rig)) {}
  std::unique_ptr<IRigDial> MakeDial(const TPttMethod& method) override {
    if (method.Kind != TPttKind::Rig && method.Kind != TPttKind::Rigctld) return nullptr;
    return std::make_unique<TFakeRigDial>(Rig);
  }

 private:
  std::shared_ptr<TFakeDialRig> Rig;
};

}  // namespace varnel
