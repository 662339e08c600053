#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/BeaconState.h"
#include "synth/CreateCommand.h"

namespace varnel {

struct TStationCycleOptions {
  std::string SettingsPath = "Varnel.set";
  // --wave FILE: a copy of the cycle the operator keeps, written through the replacing file (a
  // link stays a link) and left at the end. None: no named file at all.
  std::optional<std::string> WavePath;
  std::string Folder = ".";  // where the cycle's own file lives (else /tmp, else memory)
};

// The unattended beacon's cycle, kept in step with its settings for as long as it runs.
//
// - The cycle the beacon plays is a file of its own with no name (TUnnamedFile), so nothing
//   else (the window's close, a second beacon, an operator's rm) can replace or remove it; the
//   player reaches it by PlayPath. Varnel.wav is the window's alone.
// - The settings file is watched from a thread of the cycle's own (TFileWatch). An edit is read
//   and checked as start-up and the Create do; a good one is made into a new cycle there, which
//   Due hands over for the first cycle that starts at least 2 s after the edit, while the beacon
//   sends on with the cycle it has. A refused one is said with the Create's message and changes
//   nothing. A new cycle length is refused too: the beacon's frames follow from it, and are
//   planned once at its start.
// - The named copy of --wave that is removed or replaced is written again from the last good
//   settings; when it cannot be (its folder is gone), that is fatal, as is the removal of the
//   settings' folder: the station is gone, and the service's restart and journal show it.
//
// News (lines for the log, a fatal problem) wait for Take; the descriptor is readable while
// there are some, for the run to wake on beside its timer.
class TStationCycle {
 public:
  explicit TStationCycle(TStationCycleOptions options);
  ~TStationCycle();  // stops the thread, abandoning a cycle it makes
  TStationCycle(const TStationCycle&) = delete;
  TStationCycle& operator=(const TStationCycle&) = delete;

  // The first cycle, from the settings loaded at start, on the caller's thread: Done, or the
  // Create's outcome for a refusal (also CheckIdentification's) or a failed write. WriteFailed
  // also when --wave names the settings file itself.
  TCreateOutcome MakeFirst(const TBeaconState& state, const std::string& cwIdText,
                           ICreateHost& host);

  // The cycle sent now (MakeFirst's, then each one Due handed over).
  const std::string& PlayPath() const { return CurrentPlayPath; }
  std::int64_t SoundMs() const { return CurrentSoundMs; }
  // Where the cycle is for the log: "an unnamed file in ." and the named copy when there is one.
  std::string Where() const;

  // Starts the watch and its thread after MakeFirst; false with the reason when the settings'
  // folder (or the named copy's) cannot be watched.
  bool StartWatching(std::string& error);
  // Readable while news wait (close-on-exec); -1 before StartWatching.
  int Descriptor() const;

  struct TNews {
    std::vector<std::string> Infos;
    std::vector<std::string> Warnings;
    std::optional<std::string> Fatal;  // the beacon must stop, with this said
    // What came of the last edit read, for a status to show: refused, with the warning that
    // said so, or taken (empty); none when no edit was read since the last call.
    std::optional<std::string> Refusal;
  };
  // The news since the last call, in order; clears the descriptor.
  TNews Take();

  // The edited cycle for the cycle starting at `startMs` (UTC), when one is ready and the edit
  // was at least 2 s before; it is the cycle sent from now on. `Changes` says what changed
  // against the cycle sent until now ("slot 1 frequency 700 -> 900 Hz; ...").
  struct TSwap {
    std::string PlayPath;
    std::int64_t SoundMs = 0;
    std::string Changes;
    TBeaconState State;    // the settings as read and checked
    std::string CwIdText;  // their identification, as the identification box holds it
  };
  std::optional<TSwap> Due(std::int64_t startMs);

 private:
  struct TShared;
  std::unique_ptr<TShared> Shared;
  std::string CurrentPlayPath;
  std::int64_t CurrentSoundMs = 0;
};

// How long a cycle's sound lasts, from the state a Create prepared (the samples it wrote).
std::int64_t CycleSoundMs(const TBeaconState& prepared);

// How long before a cycle's start an edit must have been for that cycle to send it.
inline constexpr std::int64_t EditLeadMs = 2000;

}  // namespace varnel
