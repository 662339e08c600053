#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "keying/Ptt.h"
#include "schedule/KeyedPlayer.h"

namespace varnel {

// A tune: the tuning tone's wave played once through the keyed player, so the transmitter is
// keyed as a run keys it (the sound only once the key is confirmed, the lead after it) and
// unkeyed the tail after the tone, whichever way the tune ends. The host calls Going at its
// ticks (the window's timer, the command line's wait) until it says the tune is over, or Stop.
class TTuneRun {
 public:
  explicit TTuneRun(TKeyedPlayer& player) : Player(player) {}
  // Stops a tune still going.
  ~TTuneRun();
  TTuneRun(const TTuneRun&) = delete;
  TTuneRun& operator=(const TTuneRun&) = delete;

  // Opens `wavePath` on the player and asks for its sound. False, with the player's reason in
  // `problem`, when it cannot play at all.
  bool Begin(const std::string& wavePath, TWallTime now, std::string& problem);
  // Looks at the sound: true while the tone waits for its key or sounds; false once it has
  // played out, failed (Problem says why) or never began within the keying's limits. The tune
  // is then stopped.
  bool Going(TWallTime now);
  // The tone stops at once (a short fade) and the transmitter is unkeyed the tail after it.
  void Stop();
  // Why the tune ended early: the keying's or the sound device's failure; empty otherwise.
  const std::string& Problem() const { return Failure; }
  // The tone has begun to sound.
  bool Sounded() const { return Heard; }
  // Where the tone's sound ends, once the player knows it.
  std::optional<TWallTime> SoundEnd() const { return Player.SoundEnd(); }

 private:
  TKeyedPlayer& Player;
  TWallTime Began{};
  bool Running = false;
  bool Heard = false;
  std::string Failure;
};

}  // namespace varnel
