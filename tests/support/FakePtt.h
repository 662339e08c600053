#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keying/PttFactory.h"

namespace varnel {

// A transmitter and its keying as a test sees them. Calls come from a keying line's thread:
// every field is behind the mutex, and calls wait while Held.
struct TFakeRig {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Held = false;
  bool Open = false;
  bool Keyed = false;
  int OpenFailures = 0;  // the next Opens that fail
  int SetFailures = 0;   // the next SetPtts that fail
  std::vector<std::string> Log;

  void Hold(bool held) {
    std::lock_guard lock(Mutex);
    Held = held;
    Changed.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(Mutex);
    return Log;
  }
  bool IsKeyed() {
    std::lock_guard lock(Mutex);
    return Keyed;
  }
  void FailOpens(int count) {
    std::lock_guard lock(Mutex);
    OpenFailures = count;
  }
};

class TFakePtt : public IPtt {
 public:
  TFakePtt(std::shared_ptr<TFakeRig> rig, std::string name = "fake rig")
      : Rig(std::move(rig)), RigName(std::move(name)) {}
  std::string Name() const override { return RigName; }
  TPttOutcome Open() override {
    std::unique_lock lock(Rig->Mutex);
    Rig->Log.push_back("open");
    Rig->Changed.wait(lock, [&] { return !Rig->Held; });
    if (Rig->OpenFailures > 0) {
      --Rig->OpenFailures;
      return TPttOutcome::Failure(RigName + ": cannot open");
    }
    Rig->Open = true;
    return {};
  }
  bool IsOpen() const override {
    std::lock_guard lock(Rig->Mutex);
    return Rig->Open;
  }
  TPttOutcome SetPtt(bool keyed) override {
    std::unique_lock lock(Rig->Mutex);
    Rig->Log.push_back(keyed ? "key" : "unkey");
    Rig->Changed.wait(lock, [&] { return !Rig->Held; });
    if (Rig->SetFailures > 0) {
      --Rig->SetFailures;
      return TPttOutcome::Failure(RigName + ": no answer");
    }
    Rig->Keyed = keyed;
    return {};
  }
  TPttOutcome GetPtt(bool& keyed) override {
    std::lock_guard lock(Rig->Mutex);
    keyed = Rig->Keyed;
    return {};
  }
  void Close() override {
    std::lock_guard lock(Rig->Mutex);
    Rig->Log.push_back("close");
    Rig->Open = false;
  }

 private:
  std::shared_ptr<TFakeRig> Rig;
  std::string RigName;
};

// Makes fake keyings on one shared fake rig, and notes the methods asked for.
struct TFakePttFactory : IPttFactory {
  std::shared_ptr<TFakeRig> Rig = std::make_shared<TFakeRig>();
  std::vector<std::string> Made;  // FormatPttMethod of each method
  std::unique_ptr<IPtt> Make(const TPttMethod& method) override {
    if (method.Kind == TPttKind::None) return nullptr;
    Made.push_back(FormatPttMethod(method));
    return std::make_unique<TFakePtt>(Rig, "fake rig at " + FormatPttMethod(method));
  }
  std::vector<TRigModel> RigModels() override {
    return {{1, "Hamlib", "Dummy"}, {1035, "Yaesu", "FT-991"}, {3073, "Icom", "IC-7300"}};
  }
};

}  // namespace varnel
