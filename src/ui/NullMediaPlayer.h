#pragma once

#include "playback/MediaPlayer.h"

namespace varnel {

// A player that plays nothing, until the sound-card player is wired in: it only remembers
// whether a file is open.
class TNullMediaPlayer : public IMediaPlayer {
 public:
  void SetFileName(const std::string& fileName) override;
  bool Open(std::string& error) override;
  void Close() override;
  bool Play() override;
  bool Stop() override;
  bool Rewind() override;
  bool IsOpen() const override;

 private:
  std::string FileName;
  bool Opened = false;
};

}  // namespace varnel
