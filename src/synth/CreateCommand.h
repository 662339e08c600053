#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/UnnamedFile.h"
#include "settings/BeaconState.h"

namespace varnel {

class ISampleSink;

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

// The checks that refuse a cycle before anything is touched, in this order: no enabled slot;
// an enabled message longer than the cycle in its own keying mode; a cycle of 9 s or less; an
// enabled slot, or slot 1 when `cwIdText` has something to send, whose frequency is 0 or not
// below half the sample rate, or an enabled FSK-CW or DFCW slot whose frequency + shift is not
// below half the rate (the lowest such slot is named, its frequency before its upper tone).
// Returns the message to show, or nothing.
std::optional<std::string> CheckCycle(const TBeaconState& state, std::string_view cwIdText);

// The unattended beacon's check beyond the window's: an identification that, with the 3 s of
// silence after it, fills the cycle's sending time (the cycle less the 5 s kept free) leaves
// no time for a message and, when longer than the cycle, is cut at every start. Returns
// "The length of the identification exceeds the cycle length !" for it, or nothing. The
// window's Create does not ask it; `check` shows such an identification's overflow.
std::optional<std::string> CheckIdentification(const TBeaconState& state,
                                               std::string_view cwIdText);

// A cycle made ready for the synthesis, or the message that refused it.
struct TPreparedCycle {
  std::optional<std::string> Refusal;
  TSlotArray<double> SlotAmplitude;  // 10^(-Attenuation / 20) for every slot
  double LevelSum = 0;            // the enabled slots' amplitudes, in units of one full-level tone
  double Pep = 0;                 // dB, also for the level refusal
  std::uint64_t SampleCount = 0;  // what the synthesis will write
};

// Prepares the cycle without writing anything: the checks (CheckCycle), then
// host.WritingBegins(), then the level budget and the element strings, which are left in
// `state` (MessageBits, CwIdBits) for the synthesis to read. The level budget refuses after
// WritingBegins. The state is expected as start-up leaves it (sample rate and speed from their
// lists).
TPreparedCycle PrepareCycle(TBeaconState& state, std::string_view cwIdText, ICreateHost& host,
                            char decimalSeparator = '.');

// The Create command's core: the prepared cycle written to `wavePath`, header and samples. A
// cycle whose file would pass the wave format's 32-bit sizes is refused after PrepareCycle.
// The caller locks and unlocks its controls and, on Done, opens the player and enables Start
// and Save. `decimalSeparator` is the one the PEP text shows. The file appears at `wavePath`
// only when it is complete: on any other outcome a file that was there before stays as it
// was, and no partial file is left. The core leaves SettingsChanged alone: the caller sets it
// to false on Done.
TCreateOutcome CreateWaveFile(TBeaconState& state, std::string_view cwIdText,
                              const std::string& wavePath, ICreateHost& host,
                              char decimalSeparator = '.');

// The same into `file`, which keeps no name: the unattended beacon's own cycle, which nothing
// else can replace or remove. On any outcome but Done the file's bytes mean nothing.
TCreateOutcome CreateWaveFile(TBeaconState& state, std::string_view cwIdText,
                              const TUnnamedFile& file, ICreateHost& host,
                              char decimalSeparator = '.');

// The same cycle streamed into `sink` instead of a file, with the same checks, messages and
// progress: Refused (Message), Abandoned, WriteFailed when the sink refused a block (Message
// empty: the sink knows why) or Done (InfoText as the file's, Pep).
TCreateOutcome StreamCycle(TBeaconState& state, std::string_view cwIdText, ISampleSink& sink,
                           ICreateHost& host, char decimalSeparator = '.');

// The peak level of the summed tones as the info line shows it: 20 log10(levelSum) dB with
// one decimal after `decimalSeparator`, "-50.0" when levelSum is 0.
std::string PepText(double levelSum, char decimalSeparator);

}  // namespace varnel
