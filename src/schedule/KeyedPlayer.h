#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keying/PttDriver.h"
#include "schedule/KeyedCycle.h"
#include "sound/MediaPlayer.h"

namespace varnel {

// Where a keyed player tells its host what the keying came to.
class IKeyingReport {
 public:
  virtual ~IKeyingReport() = default;
  // The run's first keying failed: nothing was sent, and the run must end.
  virtual void KeyingFailedAtStart(const std::string& problem) = 0;
  // A failure to be said: an unkeying that failed, a transmitter that may still be keyed.
  virtual void KeyingProblem(const std::string& problem) = 0;
};

// The media player with the transmitter keyed around its sound, for a host that drives the
// player as the window's scheduler does: Play (or PlayAt) at each cycle, Stop at the end of the
// run, Close at the end of the program. With keying, a cycle's sound is handed to the player
// only once the transmitter is keyed, the lead after it answered; a cycle whose keying failed
// sends nothing. The keying's news comes on the driver's thread and is handed to the host's
// thread through `post`, which runs a task there later; Watch, called at the host's ticks, tells
// the keying where the sound ends and when the player failed. Without keying it only passes the
// calls on. The keying's rules are TKeyedCycle's; this is the window's way of waiting for them.
class TKeyedPlayer final : public IMediaPlayer {
 public:
  using TPost = std::function<void(std::function<void()>)>;

  TKeyedPlayer(IMediaPlayer& player, TPost post, IKeyingReport& report);
  ~TKeyedPlayer() override;

  // The keying from now on (none: the transmitter keys itself). Not during a run.
  void SetKeying(std::unique_ptr<TPttDriver> driver);
  bool Keyed() const { return Keying != nullptr; }
  // Looks at the sound once: where it ends, whether the player failed.
  void Watch();
  // Waits for the tail and the unkeying, up to `deadline`; false when the transmitter may still
  // be keyed.
  bool Settle(TWallTime deadline);

  void SetFileName(const std::string& fileName) override;
  void SetDevice(const std::string& device) override;
  bool Open(std::string& error) override;
  void Close() override;
  bool Play() override;
  // With keying, the play goes to the player held back at once and is let go when the keying
  // has answered (or dropped when it failed): see HandOver for how early it is to come.
  bool PlayAt(TWallClock::time_point firstSample) override;
  // Passed on, without keying.
  bool PlayHeldAt(TWallClock::time_point firstSample) override;
  void Release(TWallClock::time_point from) override;
  void Withdraw() override;
  // The player's own time, and with keying the time the keying needs before the first sample.
  std::chrono::milliseconds HandOver() const override;
  std::chrono::milliseconds ReleaseBefore() const override;
  bool Stop() override;
  bool Rewind() override;
  bool IsOpen() const override;
  bool IsPlaying() const override;
  std::optional<TWallClock::time_point> SoundEnd() const override;
  // The player's failure, or the keying's failure of the last cycle while it lasts.
  std::string LastError() const override;

 private:
  bool Sound(std::optional<TWallTime> at);
  void Ready(std::uint64_t cycle, std::optional<TWallTime> at, const TCycleKeying& keying);
  void EndRun();

  IMediaPlayer& Player;
  TPost Post;
  IKeyingReport& Report;
  std::unique_ptr<TKeyedCycle> Keying;
  bool Running = false;              // a run uses the keying
  bool Sounding = false;             // the cycle's sound was handed to the player
  std::uint64_t Cycle = 0;           // counts the cycles asked for, so a late answer finds its own
  std::optional<TWallTime> EndTold;  // the sound's end the keying was told of
  std::string KeyingFailure;         // the last cycle's keying failure, while it lasts
  // Whether the host is still there for a task posted from the driver's thread.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

}  // namespace varnel
