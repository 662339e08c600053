#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace varnel {

// The invisible media player `MP`: operations on one wave file. None of them waits on the sound
// device for more than a moment; what the device does later shows in IsPlaying, SoundEnd and
// LastError.
class IMediaPlayer {
 public:
  using TWallClock = std::chrono::system_clock;

  virtual ~IMediaPlayer() = default;

  // The file that Open plays ("Varnel.wav", set at start-up).
  virtual void SetFileName(const std::string& fileName) = 0;
  // The sound device (an ALSA PCM name) that plays from the next play on; a sound playing now
  // stops.
  virtual void SetDevice(const std::string& device) = 0;
  // Closes an open file, then opens the named one positioned at its start and checks that the
  // sound device takes its format. On failure returns false with a message naming the file or
  // the device and the cause in `error`.
  virtual bool Open(std::string& error) = 0;
  // Closes the open file (the sound fades out) and releases it; nothing when none is open.
  virtual void Close() = 0;
  // Starts playing from the current position and returns at once; at the end of the file it
  // starts again from the beginning. False when no file is open, the file changed since Open,
  // or the device failed.
  virtual bool Play() = 0;
  // Plays the file from its beginning so that its first sample leaves the device at
  // `firstSample` (wall clock). A sound still playing goes on until then and fades out just
  // before. Past that moment, the samples whose moment has gone are left out, so the rest keeps
  // its place on the clock. False as for Play.
  virtual bool PlayAt(TWallClock::time_point firstSample) = 0;
  // Plays as PlayAt, but holds the sound back until Release: the device runs on silence
  // meanwhile, so the first sample still leaves on its moment when released in time. A play
  // never released sends nothing (Withdraw, Stop or another play drop it).
  virtual bool PlayHeldAt(TWallClock::time_point firstSample) = 0;
  // The held play may sound from `from` on: its samples due before then are left out, the rest
  // keep their place. From any thread.
  virtual void Release(TWallClock::time_point from) = 0;
  // The held play is dropped unheard; a sound still playing before it goes on. From any thread.
  virtual void Withdraw() = 0;
  // How long before its first sample a play at a moment wants to be handed over for that sample
  // to leave the device on the moment.
  virtual std::chrono::milliseconds HandOver() const { return {}; }
  // How long before its first sample a held play must be released at the latest for that sample
  // to leave on its moment (the device is handed its samples that far ahead).
  virtual std::chrono::milliseconds ReleaseBefore() const { return {}; }
  // Stops (a fade of a few milliseconds) and returns at once; the position stays where the
  // sound stopped.
  virtual bool Stop() = 0;
  // Moves the position to the start of the file; a sound still playing fades out.
  virtual bool Rewind() = 0;
  virtual bool IsOpen() const = 0;
  // Sound is coming out, or is about to (a play that has not begun or is fading out).
  virtual bool IsPlaying() const = 0;
  // The moment the last sound played or scheduled so far ends (leaves the device), past or
  // future; none before the first play of the open file, and none while the device has yet to
  // take up a play just handed to it.
  virtual std::optional<TWallClock::time_point> SoundEnd() const = 0;
  // The failure of the last play (or of the device while it plays), naming the file or the
  // device and the cause; empty when the last play is sounding or sounded well.
  virtual std::string LastError() const = 0;
};

}  // namespace varnel
