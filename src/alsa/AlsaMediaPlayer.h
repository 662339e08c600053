#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/MediaPlayer.h"

namespace varnel {

// Plays a 16-bit mono PCM wave file on an ALSA playback device ("default" unless told, which
// reaches PulseAudio or PipeWire where they run).
//
// A thread of the player owns the device: the operations hand it what to do and wait for it at
// most a moment (about 0.1 s; Open, which also checks the device, a little longer). ALSA's
// PulseAudio plugin waits without a limit when its server hangs; a device thread caught like
// that is left behind, and a fresh one opens the device again at the next operation (while one
// is left behind, Open waits no longer than the others). The device
// is held only while sound plays or is about to, so a plain hardware device stays free for
// other programs between plays.
class TAlsaMediaPlayer final : public IMediaPlayer {
 public:
  explicit TAlsaMediaPlayer(std::string device = "default");
  ~TAlsaMediaPlayer() override;
  TAlsaMediaPlayer(const TAlsaMediaPlayer&) = delete;
  TAlsaMediaPlayer& operator=(const TAlsaMediaPlayer&) = delete;

  void SetFileName(const std::string& fileName) override;
  void SetDevice(const std::string& device) override;
  bool Open(std::string& error) override;
  void Close() override;
  bool Play() override;
  bool PlayAt(TWallClock::time_point firstSample) override;
  bool PlayHeldAt(TWallClock::time_point firstSample) override;
  void Release(TWallClock::time_point from) override;
  void Withdraw() override;
  std::chrono::milliseconds HandOver() const override;
  std::chrono::milliseconds ReleaseBefore() const override;
  bool Stop() override;
  bool Rewind() override;
  bool IsOpen() const override;
  bool IsPlaying() const override;
  std::optional<TWallClock::time_point> SoundEnd() const override;
  std::string LastError() const override;

  // Samples from the start of the file's data to where the play has got (handed to the device)
  // or stopped.
  std::uint64_t Position() const;

  // Where the sound of the last play began: the file's sample it began with (past 0 when the
  // play came too late for the first ones, which were left out) and the moment that sample
  // leaves the device by the device's own count (snd_pcm_delay), followed until it has left.
  struct TSoundStart {
    std::uint64_t Sample = 0;
    TWallClock::time_point Leaves;
    bool Left = false;
  };
  // None until the device has taken the play's first sample, and after a new play is handed
  // over until it has taken that one's.
  std::optional<TSoundStart> SoundStart() const;

  // The last play, begun on the device, stopped short of its end: its device failed or hangs,
  // or its file ended early. When (by the wall clock, near enough) and why, as LastError says
  // it; none while it plays, once it ended well, after Stop and before a new play has begun.
  struct TSoundCut {
    TWallClock::time_point At;
    std::string Reason;
  };
  std::optional<TSoundCut> SoundCut() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

}  // namespace varnel
