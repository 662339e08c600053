#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "playback/MediaPlayer.h"

namespace varnel {

// Plays a 16-bit mono PCM wave file on an ALSA playback device ("default" unless told, which
// reaches PulseAudio or PipeWire where they run). Play hands the file to a thread of the player
// that streams it from the current position; every operation may be called from the UI thread
// while that thread plays. The device is opened at the first Play and again after it failed
// (the sound server went away), so a later Play recovers by itself.
class AlsaMediaPlayer final : public IMediaPlayer {
 public:
  explicit AlsaMediaPlayer(std::string device = "default");
  ~AlsaMediaPlayer() override;
  AlsaMediaPlayer(const AlsaMediaPlayer&) = delete;
  AlsaMediaPlayer& operator=(const AlsaMediaPlayer&) = delete;

  void SetFileName(const std::string& fileName) override;
  bool Open(std::string& error) override;
  void Close() override;
  bool Play() override;
  bool Stop() override;
  bool Rewind() override;
  bool IsOpen() const override;

  // The audio still sounds (or is about to).
  bool IsPlaying() const;
  // Samples from the start of the file's data to where playing stands or stopped.
  std::uint64_t Position() const;
  // The last failure of Play or of the playing thread, naming the file or device and the
  // cause; empty when none.
  std::string LastError() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

}  // namespace varnel
