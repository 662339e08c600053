#pragma once

#include <functional>
#include <string>

#include "playback/MediaPlayer.h"

namespace varnel {

// A player that plays nothing and counts what it was asked; it can be told to fail Open.
class TFakePlayer : public IMediaPlayer {
 public:
  void SetFileName(const std::string& fileName) override { FileName = fileName; }
  bool Open(std::string& error) override {
    ++Opens;
    Opened = OpenSucceeds;
    if (!OpenSucceeds) error = "no device";
    return OpenSucceeds;
  }
  void Close() override {
    ++Closes;
    Opened = false;
    if (OnClose) OnClose();
  }
  bool Play() override { return Opened; }
  bool Stop() override { return Opened; }
  bool Rewind() override { return Opened; }
  bool IsOpen() const override { return Opened; }

  std::string FileName;
  bool OpenSucceeds = true;
  bool Opened = false;
  int Opens = 0;
  int Closes = 0;
  std::function<void()> OnClose;
};

}  // namespace varnel
