#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "keying/PttLine.h"

namespace varnel {

struct TPttTiming {
  std::chrono::milliseconds Lead{200};  // keyed this long before the first sample
  std::chrono::milliseconds Tail{200};  // unkeyed this long after the sound stops
  bool PerCycle = false;                // unkeyed between cycles, not only at the end of the run
};

// What came of the keying since the last look.
struct TPttStep {
  // The cycle that waited for the transmitter may start its sound at this moment.
  std::optional<TWallTime> StartSound;
  // The run's first keying failed: the run must end; nothing has been sent.
  std::optional<std::string> RunFailed;
  // A later cycle's keying failed: that cycle is not sent, the next one keys again.
  std::optional<std::string> CycleFailed;
  // Other failures, to be logged: an unkeying, a keying again in passing.
  std::vector<std::string> Warnings;
};

// The rules of keying around the beacon's sound. Every cycle keys the transmitter and sounds
// only once that keying has answered: the run's first cycle starts its sound the lead time after
// the transmitter answered, and so does each later one, whose keying again finds out whether
// the rig still holds the key (a rig that stopped answering sends nothing). The transmitter
// stays keyed for the whole run, or with the per-cycle choice only while each cycle's audio
// plays, and is unkeyed the tail time after the sound stops, however the run ends. It works on
// the moments its host passes in and never waits, so the window and the beacon drive it alike:
// Poll at NextDeadline and whenever the line reports a call.
class TPttController {
 public:
  TPttController(IPttLine& line, TPttTiming timing);

  // How much earlier than the lead the transmitter is asked for a sound planned ahead, for the
  // rig to answer in: at most this, and twice the rig's last answering time (and a little) once
  // that is known, but never less than the least allowance: a rig that answered in a
  // millisecond may take a hundred on a busy machine, and a late answer costs the whole cycle.
  static constexpr std::chrono::milliseconds KeyingAllowance{300};
  static constexpr std::chrono::milliseconds LeastKeyingAllowance{100};
  static std::chrono::milliseconds AllowanceFor(const TPttLineState& state);
  // An unkeying that failed (a rig that dropped the connection as it woke, a bus that hiccuped)
  // is asked again this long after, this many times: the transmitter must not stay keyed on
  // one lost answer.
  static constexpr std::chrono::milliseconds UnkeyRetryPause{300};
  static constexpr int UnkeyRetries = 3;

  // A cycle (the run's first too) wants its sound, as soon as may be or at the planned moment
  // `at` (a frame start); Poll gives the moment the sound may start once this cycle's keying
  // has answered. A cycle planned at `at` has to know `decideAhead` before it whether it may
  // sound (its player hands the first sample to the card that early): the keying is asked in
  // time to answer by then, and one that has not answered by then fails the cycle.
  void CycleWanted(TWallTime now, std::optional<TWallTime> at = {},
                   std::chrono::milliseconds decideAhead = {});
  // The cycle's sound ends by itself at `at` (the end of the file): with the per-cycle choice
  // the transmitter is unkeyed the tail time after.
  void SoundEnds(TWallTime at);
  // The cycle's sound failed or stopped early at `at`: the transmitter is unkeyed the tail time
  // after and the next cycle keys it anew.
  void SoundFailed(TWallTime at);
  // The run ends (Stop, duration, close, a signal); its sound stopped at `soundStopped`.
  void RunEnds(TWallTime soundStopped);

  TPttStep Poll(TWallTime now);
  // When Poll must be called again at the latest; nothing when only the line's news can change
  // anything.
  std::optional<TWallTime> NextDeadline(TWallTime now) const;
  // No run, no tail to wait for, the transmitter unkeyed (or its unkeying failed) and the line
  // quiet: the program may end.
  bool Settled(TWallTime now) const;
  bool RunActive() const { return Running; }
  const TPttTiming& Timing() const { return Rules; }

 private:
  void Want(bool keyed);
  // Asks the line to key for the waiting cycle; its answer is the first call after `now`'s.
  void Key(TWallTime now);
  bool NewError(const TPttLineState& state) const;
  // The waiting cycle's keying has answered: keyed, by a call begun after it was asked for.
  bool Confirmed(const TPttLineState& state) const;
  // The waiting cycle's keying failed or came too late: it is not sent, and the transmitter goes
  // unkeyed once the sound before it (and its tail) is over.
  void CycleLost(TWallTime now);

  IPttLine& Line;
  TPttTiming Rules;
  bool Running = false;
  bool FirstKeying = false;           // the run's first keying has not answered yet
  bool Waiting = false;               // a cycle waits for its keying to answer
  bool Wanted = false;                // what the line was last asked for
  bool Sounded = false;               // sound was started since the transmitter was keyed
  std::uint64_t Asked = 0;            // the line's calls begun when the waiting cycle's was asked
  std::optional<TWallTime> KeyAt;     // a sound planned ahead: when to ask for the transmitter
  std::optional<TWallTime> DecideBy;  // a sound planned ahead: when its keying must have answered
  std::optional<TWallTime> UnkeyAt;
  int UnkeyRetriesDone = 0;  // since the transmitter was last asked keyed
  std::optional<TWallTime> LastSoundEnd;  // where the last cycle's sound ends, as told
  std::uint64_t ReportedErrorCall = 0;
};

// Polls until the controller has settled or `deadline` has come, sleeping in between, for the
// end of a program, which waits for the tail and the unkeying. The warnings of the polls are
// added to `warnings`; false when the deadline came first.
bool WaitUntilSettled(TPttController& controller, TWallTime deadline,
                      std::vector<std::string>& warnings);

}  // namespace varnel
