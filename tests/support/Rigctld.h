#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace varnel::test {

// hamlib's dummy rig with PTT served by a rigctld of the test's own on a free loopback port,
// ended by its pid. Skips nothing itself: Start says whether it came up.
class TRigctld {
 public:
  TRigctld() = default;
  ~TRigctld();
  TRigctld(const TRigctld&) = delete;
  TRigctld& operator=(const TRigctld&) = delete;

  // Starts it on `port`, or on a free port when 0; true once it answers. `withPtt` false: as
  // "rigctld -m 1" alone, whose dummy rig has no PTT to key.
  bool Start(int port = 0, bool withPtt = true);
  void Kill();
  // Stops it as a wedged daemon stops (it still accepts connections but answers nothing), and
  // wakes it again.
  void Freeze();
  void Thaw();

  int Port() const { return PortNumber; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(PortNumber); }
  // The transmitter's state as `rigctl -m 2 -r 127.0.0.1:PORT t` reads it; nothing when rigctl
  // gets no answer.
  std::optional<bool> Ptt() const;
  // Keys or unkeys it as another client would.
  bool SetPtt(bool keyed) const;
  // The dial in hertz and the mode ("USB") as `rigctl ... f` and `m` read them; nothing when
  // rigctl gets no answer.
  std::optional<std::int64_t> Dial() const;
  std::optional<std::string> Mode() const;
  // Sets the dial and the mode as another client would.
  bool SetDial(std::int64_t hz, const std::string& mode) const;

 private:
  pid_t Pid = -1;
  int PortNumber = 0;
};

// A loopback TCP port nobody listens on at the moment of asking.
int FreeLoopbackPort();

// True when the programs the keying tests run (rigctld, rigctl) are installed.
bool HamlibUtilitiesInstalled();

}  // namespace varnel::test
