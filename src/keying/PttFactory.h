#pragma once

#include <memory>
#include <string>
#include <vector>

#include "keying/Ptt.h"
#include "keying/PttMethod.h"

namespace varnel {

// One rig model of the keying library, for the operator to choose from.
struct TRigModel {
  int Model = 0;  // the number that rig:MODEL:PORT takes
  std::string Maker;
  std::string Name;
};

// Where the window and the beacon get their keying from: the hamlib adapter in the programs,
// fakes in the tests.
class IPttFactory {
 public:
  virtual ~IPttFactory() = default;
  // The keying for a method; nothing for none (VOX), which needs no keying.
  virtual std::unique_ptr<IPtt> Make(const TPttMethod& method) = 0;
  virtual std::vector<TRigModel> RigModels() = 0;
};

}  // namespace varnel
