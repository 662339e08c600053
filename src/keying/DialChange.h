#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "keying/RigDial.h"

namespace varnel {

// How far the dial the rig reads back may lie from the one asked for: rigs that tune in steps
// of 10 Hz or more answer another frequency, and a transmission there would be off its place.
inline constexpr std::int64_t DialToleranceHz = 1;

// What one dial change came to.
struct TDialResult {
  bool Ok = false;
  std::optional<std::int64_t> ReadHz;  // the dial the rig answered, when it answered one
  std::string Text;                    // in the operator's words, naming the rig
};

// Opens the rig, sets the dial to `hz` in USB, reads it back and closes the rig again (the
// keying keeps its own connection): Ok only when the rig took both and reads back `hz`.
TDialResult ChangeDial(IRigDial& dial, std::int64_t hz);

// ChangeDial on a thread of its own, so that a run never waits on a rig: the result comes when
// the rig has answered, or as a failure once `limit` has passed since `begun` ("does not
// answer"); a change still under way then is left to end alone. `begun` is by the clock the
// caller's Result moments are read on (the window's may be another than the system's).
class TDialChange {
 public:
  TDialChange(std::unique_ptr<IRigDial> dial, std::int64_t hz, std::chrono::milliseconds limit,
              std::chrono::system_clock::time_point begun = std::chrono::system_clock::now());
  ~TDialChange();
  TDialChange(const TDialChange&) = delete;
  TDialChange& operator=(const TDialChange&) = delete;

  // Nothing while the change is under way and within its limit.
  std::optional<TDialResult> Result(std::chrono::system_clock::time_point now) const;

 private:
  struct TShared;
  std::shared_ptr<TShared> Shared;
};

}  // namespace varnel
