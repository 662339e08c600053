#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keying/Ptt.h"
#include "keying/PttController.h"
#include "keying/PttLine.h"

namespace varnel {

// What came of a cycle's keying.
struct TCycleKeying {
  bool Ok = false;
  TWallTime SoundMayStart{};  // when Ok: the first sample may leave the sound card from then on
  std::string Problem;        // when not: the rig and the cause
  bool RunFailed = false;     // the run's first keying failed: the run must end
};

// The keying rules running by themselves: a keying line for one way of keying, its controller,
// and a thread that moves them on at their moments (the tail's end, a keying planned ahead, a
// rig that overran its time limit) and whenever the rig answers. Every call returns at once and
// may come from any thread, so the window and the unattended beacon use it alike; what needs
// the host is handed to callbacks, called on the driver's thread (or at once on the caller's).
class TPttDriver {
 public:
  using TReady = std::function<void(const TCycleKeying&)>;
  using TWarn = std::function<void(const std::string&)>;

  // `warn` gets the failures that are only to be said (an unkeying that failed, ...).
  TPttDriver(std::unique_ptr<IPtt> ptt, TPttTiming timing, TWarn warn,
             std::chrono::milliseconds limit = TPttLine::DefaultLimit);
  // Ends a run still going (the transmitter unkeyed the tail after now) and stops the thread;
  // the line unkeys a transmitter left keyed before it lets go.
  ~TPttDriver();
  TPttDriver(const TPttDriver&) = delete;
  TPttDriver& operator=(const TPttDriver&) = delete;

  std::string Name() const;
  const TPttTiming& Timing() const { return Rules; }

  // A cycle wants its sound, as soon as may be or at `at`, and keys the transmitter for it.
  // `ready` is called once, when its keying has answered or failed (for a cycle planned at `at`,
  // by `decideAhead` before it: see TPttController::CycleWanted): with the moment the sound may
  // start, when that is not after `at`, at once; otherwise not before that moment, so that a
  // sound played from `at` then leaves out what came before it. A run that ends first drops it
  // uncalled.
  void CycleWanted(std::optional<TWallTime> at, TReady ready,
                   std::chrono::milliseconds decideAhead = {});
  // A run is about to begin: the connection is readied, without keying, so that the first
  // keying of a sound planned ahead comes on time.
  void Prepare();
  // The cycle's sound ends by itself at `at` (the per-cycle choice unkeys the tail after).
  void SoundEnds(TWallTime at);
  // The cycle's sound failed or stopped early at `at`.
  void SoundFailed(TWallTime at);
  // The run ends; its sound stopped at `soundStopped`.
  void RunEnds(TWallTime soundStopped);
  bool RunActive() const;
  // The transmitter as the last call that succeeded left it.
  bool Keyed() const;
  // Waits until the transmitter is unkeyed and the line quiet, or `deadline`; false then.
  bool WaitUntilSettled(TWallTime deadline);

  // How long past the tail a beacon that ends waits for the rig to confirm the unkeying. A
  // rig (or a rigctld) on a busy machine may take more than a second to answer; one that does
  // not answer at all is not waited for longer, the program has to end.
  static constexpr std::chrono::seconds UnkeyAnswerAllowance{3};

 private:
  struct TShared;
  void Run();

  TPttTiming Rules;
  std::shared_ptr<TShared> Shared;
};

}  // namespace varnel
