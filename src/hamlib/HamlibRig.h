#pragma once

#include <string>

#include "keying/Ptt.h"
#include "keying/PttMethod.h"

struct s_rig;

namespace varnel {

// hamlib's own messages kept off stderr, for every use of the library in the process.
void QuietHamlib();

// One connection through hamlib to what a method names (a rigctld, a rig on its port, a serial
// line, a CM108 codec), shared by the keying and the dial: hamlib's messages kept off stderr and
// handed back in the outcome after the rig's name.
class THamlibRig {
 public:
  explicit THamlibRig(TPttMethod method);
  ~THamlibRig();
  THamlibRig(const THamlibRig&) = delete;
  THamlibRig& operator=(const THamlibRig&) = delete;

  // "rigctld at 127.0.0.1:4532", "Yaesu FT-991 (hamlib model 1035) on /dev/ttyUSB0", ...
  const std::string& Name() const { return RigName; }
  const TPttMethod& Method() const { return Way; }
  // Sets hamlib up for the method and opens the connection or the port, afresh.
  TPttOutcome Open();
  bool IsOpen() const { return Opened; }
  void Close();
  // The open connection, for hamlib's calls.
  s_rig* Handle() const { return Rig; }

  // Clears hamlib's message before a call, so that a failure quotes its own.
  void BeginCall();
  TPttOutcome Fail(const std::string& what) const;
  // hamlib's error code in words, with the message hamlib gave about it.
  TPttOutcome HamlibFailure(const std::string& what, int code) const;

 private:
  bool SetConf(const char* name, const std::string& value, std::string& error);
  bool Configure(std::string& error);
  std::string PathProblem() const;

  TPttMethod Way;
  std::string RigName;
  s_rig* Rig = nullptr;
  bool Opened = false;
};

}  // namespace varnel
