#pragma once

#include <string>
#include <string_view>

#include "settings/BeaconState.h"

namespace varnel {

// What the Create command needs from whoever runs it (the window or the command line).
class ICreateHost {
 public:
  virtual ~ICreateHost() = default;
  // The checks passed and writing is about to begin: show "creating file ...", let it paint,
  // and close the media player so the wave file is free.
  virtual void WritingBegins() = 0;
  // A new progress text, "creating file ... 37%", once per QRSS slot.
  virtual void Progress(const std::string& infoText) = 0;
  // Called often while writing (at least every 20 ms of work): keep the window live.
  // Returning false abandons the command (the window is closing).
  virtual bool KeepAlive() = 0;
};

enum class TCreateResult {
  Refused,      // a check failed; Message is the text to show, nothing was written
  WriteFailed,  // a write failed; Message names the file and the system's error; no file left
  CloseFailed,  // closing the file failed; no file left; Message is "Error occured while
                // creating wav file !" and Reason names the file and the system's error
  Abandoned,    // the host asked to stop; no file left
  Done,         // the file is complete; InfoText is the final "creating file ... done (PEP = ...)"
};

struct TCreateOutcome {
  TCreateResult Result = TCreateResult::Refused;
  std::string Message;
  std::string Reason;  // the system's error behind CloseFailed
  std::string InfoText;
  double Pep = 0;  // dB, for Done and for the level refusal
};

// The Create command's core: the checks, the level budget, the element strings (kept in the
// state), the header and the samples of one cycle written to `wavePath`. The caller locks and
// unlocks its controls and, on Done, opens the player and enables Start and Save.
// `decimalSeparator` is the one the PEP text shows.
//
// The checks, in this order, refuse before anything is touched (WritingBegins is not called):
// no enabled slot; an enabled message longer than the cycle; a cycle of 9 s or less; an
// enabled slot, or slot 1 when `cwIdText` has something to send, whose frequency is 0 or not
// below half the sample rate (the lowest such slot is named). The level budget refuses after
// WritingBegins. The file appears at `wavePath` only when it is complete: on any other outcome
// a file that was there before stays as it was, and no partial file is left.
// The state is expected as start-up leaves it (sample rate and speed from their lists).
// The core leaves SettingsChanged alone: the caller sets it to false on Done.
TCreateOutcome CreateWaveFile(TBeaconState& state, std::string_view cwIdText,
                              const std::string& wavePath, ICreateHost& host,
                              char decimalSeparator = '.');

// The peak level of the summed tones as the info line shows it: 20 log10(levelSum) dB with
// one decimal after `decimalSeparator`, "-50.0" when levelSum is 0.
std::string PepText(double levelSum, char decimalSeparator);

}  // namespace varnel
