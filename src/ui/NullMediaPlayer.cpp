/*
 * Stands in for a sound player but plays nothing: Open succeeds for any name, and Play, Stop and
 * Rewind succeed exactly while Opened is set.
 */
#include "ui/NullMediaPlayer.h"

namespace varnel {

void TNullMediaPlayer::SetFileName(const std::string& fileName) { FileName = fileName; }

bool TNullMediaPlayer::Open(std::string&) {
  Opened = true;
  return true;
}

void TNullMediaPlayer::Close() { Opened = false; }

bool TNullMediaPlayer::Play() { return Opened; }

bool TNullMediaPlayer::Stop() { return Opened; }

bool TNullMediaPlayer::Rewind() { return Opened; }

bool TNullMediaPlayer::IsOpen() const { return Opened; }

}  // namespace varnel
