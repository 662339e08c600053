#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "keying/Ptt.h"
#include "keying/PttMethod.h"

namespace varnel {

// A rig's dial, reached through CAT as its keying is (a rigctld, or the rig's own port), so
// that each transmission of a timetable can go out on its own band. Every call may block for
// as long as the rig's own time limits allow: TDialChange runs them on a thread of its own.
class IRigDial {
 public:
  virtual ~IRigDial() = default;
  // Who is tuned, for messages: "rigctld at 127.0.0.1:4532", ...
  virtual std::string Name() const = 0;
  virtual TPttOutcome Open() = 0;
  // Sets the dial to `hz` and the mode to USB, so the audio lands `hz` + its tone on the air;
  // needs Open.
  virtual TPttOutcome SetDial(std::int64_t hz) = 0;
  // Reads the dial back from the rig; needs Open.
  virtual TPttOutcome GetDial(std::int64_t& hz) = 0;
  virtual void Close() = 0;
};

// Where the runs get a rig's dial from: the hamlib adapter in the programs, fakes in the tests.
class IRigDialFactory {
 public:
  virtual ~IRigDialFactory() = default;
  // The dial of the rig a method keys by CAT (rig: or rigctld:); nothing for any other method.
  virtual std::unique_ptr<IRigDial> MakeDial(const TPttMethod& method) = 0;
};

}  // namespace varnel
