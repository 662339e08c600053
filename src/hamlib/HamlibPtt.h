#pragma once

#include <memory>
#include <string>
#include <vector>

#include "keying/Ptt.h"
#include "keying/PttFactory.h"
#include "keying/PttMethod.h"

namespace varnel {

class THamlibRig;

// Keying through hamlib, for every way but none: a rigctld over the network (hamlib's NET rigctl
// model), a rig model on its own port with the rig's own PTT command (CAT), the RTS or DTR line
// of a serial port, or a CM108 codec's GPIO. hamlib's own messages stay quiet; its errors come
// back in the outcome, after the rig's name.
class THamlibPtt final : public IPtt {
 public:
  explicit THamlibPtt(TPttMethod method);
  ~THamlibPtt() override;
  THamlibPtt(const THamlibPtt&) = delete;
  THamlibPtt& operator=(const THamlibPtt&) = delete;

  std::string Name() const override;
  TPttOutcome Open() override;
  bool IsOpen() const override;
  TPttOutcome SetPtt(bool keyed) override;
  TPttOutcome GetPtt(bool& keyed) override;
  void Close() override;

 private:
  std::unique_ptr<THamlibRig> Rig;
};

// The rig models hamlib knows, by maker and name.
std::vector<TRigModel> HamlibRigModels();

// Makes THamlibPtt for the window and the beacon.
class THamlibPttFactory final : public IPttFactory {
 public:
  std::unique_ptr<IPtt> Make(const TPttMethod& method) override;
  std::vector<TRigModel> RigModels() override { return HamlibRigModels(); }
};

}  // namespace varnel
