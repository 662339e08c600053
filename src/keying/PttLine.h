#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keying/Ptt.h"

namespace varnel {

// The wall clock the keying and the sound are timed by.
using TWallTime = std::chrono::system_clock::time_point;

// Where the transmitter's keying stands.
struct TPttLineState {
  bool Busy = false;   // a call runs or waits to run
  bool Keyed = false;  // as the last call that succeeded left the transmitter
  TWallTime Since{};   // when that call returned
  // Why the last call failed, or why the running one counts as failed (it overran its time
  // limit); empty when the last call succeeded.
  std::string Error;
  std::uint64_t ErrorCall = 0;  // the number of the call the error belongs to (calls count from 1)
  std::optional<TWallTime> Deadline;  // while a call runs: when it counts as failed
  // How long the last call on an open connection took to be answered.
  std::optional<std::chrono::milliseconds> Latency;
  // How many calls have begun, and the number of the last one that has returned: a call that
  // answers a request made when `Begun` read n has a number above n.
  std::uint64_t Begun = 0;
  std::uint64_t Done = 0;
};

// The transmitter's keying as its users see it: requests that return at once, and a state to
// look at. TPttLine is the real one; tests drive the controller with fakes.
class IPttLine {
 public:
  virtual ~IPttLine() = default;
  virtual std::string Name() const = 0;
  // Asks for the transmitter keyed (true) or unkeyed. A request that has not begun yet is
  // replaced by a later one, so the line always heads for the last wish.
  virtual void Request(bool keyed) = 0;
  virtual TPttLineState State(TWallTime now) const = 0;
};

// Runs an IPtt on a thread of its own. A call that has not returned after `limit` counts as
// failed ("does not answer"); the thread goes on waiting for it and then serves the requests
// that came meanwhile. A connection that fails is closed, and a call on a connection that was
// open (a rigctld that restarted) is tried once more on a fresh one.
class TPttLine final : public IPttLine {
 public:
  static constexpr std::chrono::milliseconds DefaultLimit{5000};

  // `changed` is called on the line's thread when a call begins and when it has returned; it
  // must only hand the news on.
  TPttLine(std::unique_ptr<IPtt> ptt, std::chrono::milliseconds limit = DefaultLimit,
           std::function<void()> changed = {});
  // Unkeys a transmitter that was asked keyed and waits for the calls still to make, each up to
  // its deadline; a call that never returns is left to end alone.
  ~TPttLine() override;
  TPttLine(const TPttLine&) = delete;
  TPttLine& operator=(const TPttLine&) = delete;

  std::string Name() const override;
  void Request(bool keyed) override;
  // Opens the connection and reads the transmitter's state, changing nothing, so that the
  // first keying of a run is as quick as the later ones (and its time is known); only when no
  // call is on its way.
  void Prepare();
  TPttLineState State(TWallTime now) const override;

 private:
  struct TShared;
  std::shared_ptr<TShared> Shared;
};

}  // namespace varnel
