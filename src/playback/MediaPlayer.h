#pragma once

#include <string>

namespace varnel {

// The invisible media player `MP`: five operations on one wave file.
class IMediaPlayer {
 public:
  virtual ~IMediaPlayer() = default;

  // The file that Open plays ("Varnel.wav", set at start-up).
  virtual void SetFileName(const std::string& fileName) = 0;
  // Closes an open file, then opens the named one positioned at its start. On failure returns
  // false with a message naming the file and the cause in `error`.
  virtual bool Open(std::string& error) = 0;
  // Closes the open file and returns once it is released; nothing when none is open.
  virtual void Close() = 0;
  // Starts playing from the current position and returns at once; at the end of the file it
  // starts again from the beginning. False when no file is open or the device fails.
  virtual bool Play() = 0;
  // Stops and returns when stopped; the position stays where it stopped.
  virtual bool Stop() = 0;
  // Moves the position to the start of the file.
  virtual bool Rewind() = 0;
  virtual bool IsOpen() const = 0;
};

}  // namespace varnel
