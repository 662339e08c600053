/*
 * Replaces the real player in tests: calls are counted or their moments stored, and most results
 * simply follow whether the player is open. No sound state arises by itself; a test sets Sounding,
 * End and Error to what the code under test should see.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sound/MediaPlayer.h"

namespace varnel {

// A player that plays nothing and counts what it was asked; it can be told to fail Open, and a
// test can set the failure it reports.
class TFakePlayer : public IMediaPlayer {
 public:
  void SetFileName(const std::string& fileName) override { FileName = fileName; }
  void SetDevice(const std::string& device) override { Device = device; }
  bool Open(std::string& error) override {
    ++Opens;
    // A failed Open also ends an earlier open state. Its reason goes only to the caller's string;
    // LastError keeps whatever the test put in Error.
    Opened = OpenSucceeds;
    if (!OpenSucceeds) error = "no device";
    return OpenSucceeds;
  }
  void Close() override {
    ++Closes;
    Opened = false;
    // Runs after Opened is cleared, so the callback already sees a closed player.
    if (OnClose) OnClose();
  }
  bool Play() override {
    ++Plays;
    return Opened;
  }
  bool PlayAt(TWallClock::time_point firstSample) override {
    // Stored even when the player is closed and the call returns false.
    PlayAtMoments.push_back(firstSample);
    return Opened;
  }
  bool PlayHeldAt(TWallClock::time_point firstSample) override {
    HeldMoments.push_back(firstSample);
    return Opened;
  }
  void Release(TWallClock::time_point from) override { Releases.push_back(from); }
  void Withdraw() override { ++Withdrawals; }
  bool Stop() override {
    ++Stops;
    // Stop ends the sounding but leaves the player open, so it can be played again without another
    // Open.
    Sounding = false;
    return Opened;
  }
  bool Rewind() override { return Opened; }
  bool IsOpen() const override { return Opened; }
  bool IsPlaying() const override { return Sounding; }
  std::optional<TWallClock::time_point> SoundEnd() const override { return End; }
  std::string LastError() const override { return Error; }

  std::string FileName;
  std::string Device = "default";
  bool OpenSucceeds = true;
  bool Opened = false;
  int Opens = 0;
  int Closes = 0;
  int Plays = 0;
  int Stops = 0;
  bool Sounding = false;                      // what IsPlaying says
  std::optional<TWallClock::time_point> End;  // what SoundEnd says
  std::vector<TWallClock::time_point> PlayAtMoments;
  std::vector<TWallClock::time_point> HeldMoments;  // PlayHeldAt's
  std::vector<TWallClock::time_point> Releases;
  int Withdrawals = 0;
  std::string Error;
  std::function<void()> OnClose;
};

}  // namespace varnel
