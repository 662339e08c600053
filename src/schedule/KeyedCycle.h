#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "keying/PttDriver.h"

namespace varnel {

// The transmitter keyed around each cycle's sound: the rules the window's keyed player and the
// unattended beacon's keyed output share, so that they are written once. A host hands each
// cycle to its player held on silence and asks here for the cycle's keying (Want) with the
// time the player needs its answer before the first sample; a keying that failed drops the held
// sound unheard (the run's first failure ends the run: TCycleKeying::RunFailed), one that
// answered lets it go from its SoundMayStart on. The keying is told where each sound ends, or
// that it failed or was cut, and at the run's end where the sound stopped. How a host waits for
// the keying's answer is its own: the window has it posted to its thread, the beacon blocks on
// its thread while it watches for a stop request.
class TKeyedCycle {
 public:
  explicit TKeyedCycle(std::unique_ptr<TPttDriver> driver);
  TKeyedCycle(const TKeyedCycle&) = delete;
  TKeyedCycle& operator=(const TKeyedCycle&) = delete;

  // How far ahead a stopped sound's end is believed: the device's buffer drains within it. A
  // player that says later (its device hung) is not waited on beyond it.
  static constexpr std::chrono::seconds DrainLimit{1};

  std::string Name() const { return Driver->Name(); }
  const TPttTiming& Timing() const { return Driver->Timing(); }
  // The transmitter as the rig last confirmed it, from any thread.
  bool Keyed() const { return Driver->Keyed(); }

  // How long before its first sample a cycle is handed to a player that needs `own` for itself
  // and the keying's answer `decideAhead` before that sample: the player's own time, and before
  // it the keying's lead or the player's decision, whichever comes earlier, and the time the
  // rig may take to answer.
  std::chrono::milliseconds HandOver(std::chrono::milliseconds own,
                                     std::chrono::milliseconds decideAhead) const;

  // A run is about to begin: the rig is readied without keying.
  void Prepare() { Driver->Prepare(); }
  // Keys the transmitter for the cycle at `at` (or as soon as may be); `ready` gets the answer
  // once, on the driver's thread, `decideAhead` before `at` at the latest.
  void Want(std::optional<TWallTime> at, std::chrono::milliseconds decideAhead,
            TPttDriver::TReady ready);
  // The cycle's sound ended at `at`: by itself, or cut short (then the transmitter is unkeyed
  // the tail after it even for a whole run, and the next cycle keys anew).
  void SoundEnds(TWallTime at, bool cut = false);
  // The cycle's sound would not start, or stopped early, at `at`.
  void SoundFailed(TWallTime at) { Driver->SoundFailed(at); }
  // The run pauses at `now`: unkeyed the tail after the sound stopped (see SoundStopped).
  void RunPauses(TWallTime now, std::optional<TWallTime> playerEnd,
                 std::optional<TWallTime> cycleEnd = std::nullopt);
  // The run ends at `now`: unkeyed the tail after the sound stopped (see SoundStopped).
  void RunEnds(TWallTime now, std::optional<TWallTime> playerEnd,
               std::optional<TWallTime> cycleEnd = std::nullopt);
  // Waits for the tail and the unkeying, up to `deadline`; false when the transmitter may still
  // be keyed.
  bool WaitUntilSettled(TWallTime deadline) { return Driver->WaitUntilSettled(deadline); }

  // Where the sound stopped, as far as can be told at `now`: where the player says its last
  // sample leaves the device (a sound stopped just now still drains the device's buffer), but
  // no later than the drain limit; without that, the end of the last cycle's sound when it is
  // past (the gap between cycles ends the tail earlier), or else now.
  static TWallTime SoundStopped(TWallTime now, std::optional<TWallTime> playerEnd,
                                std::optional<TWallTime> cycleEnd);

 private:
  std::unique_ptr<TPttDriver> Driver;
};

}  // namespace varnel
