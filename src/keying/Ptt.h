#pragma once

#include <string>

namespace varnel {

// What one keying call came to. The error names the rig or port and the cause, ready to show.
struct TPttOutcome {
  bool Ok = true;
  std::string Error;

  static TPttOutcome Failure(std::string error) { return {false, std::move(error)}; }
};

// One way of keying the transmitter (a rigctld, a rig on its port, a serial line, a CM108 GPIO).
// Every call may block for as long as the device's own time limits allow; TPttLine runs them on
// a thread of its own so that no caller waits on a rig.
class IPtt {
 public:
  virtual ~IPtt() = default;
  // Who is keyed, for messages: "rigctld at 127.0.0.1:4532", "RTS of /dev/ttyUSB0", ...
  virtual std::string Name() const = 0;
  // Connects to the rig or opens the port.
  virtual TPttOutcome Open() = 0;
  virtual bool IsOpen() const = 0;
  // Keys (true) or unkeys the transmitter; needs Open.
  virtual TPttOutcome SetPtt(bool keyed) = 0;
  // Reads back whether the transmitter is keyed; needs Open.
  virtual TPttOutcome GetPtt(bool& keyed) = 0;
  // Drops the connection or releases the port; the next Open starts afresh.
  virtual void Close() = 0;
};

}  // namespace varnel
