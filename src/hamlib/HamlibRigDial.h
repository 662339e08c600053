#pragma once

#include <memory>
#include <string>

#include "keying/PttMethod.h"
#include "keying/RigDial.h"

namespace varnel {

class THamlibRig;

// A rig's dial through hamlib, on a connection of its own to the rig the keying method names:
// a rigctld (hamlib's NET rigctl model) or a rig model on its own port.
class THamlibRigDial final : public IRigDial {
 public:
  explicit THamlibRigDial(TPttMethod method);
  ~THamlibRigDial() override;

  std::string Name() const override;
  TPttOutcome Open() override;
  TPttOutcome SetDial(std::int64_t hz) override;
  TPttOutcome GetDial(std::int64_t& hz) override;
  void Close() override;

 private:
  std::unique_ptr<THamlibRig> Rig;
};

// Makes THamlibRigDial for the methods that reach a rig by CAT.
class THamlibRigDialFactory final : public IRigDialFactory {
 public:
  std::unique_ptr<IRigDial> MakeDial(const TPttMethod& method) override;
};

}  // namespace varnel
