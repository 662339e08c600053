#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sound/SampleSource.h"

namespace varnel {

// Where each frame a sound device plays comes from: the play being written, the fade that ends
// a play cut short, silence, and the play waiting for its first frame. Time is counted in device
// frames (`Written`: frames the device took since it was prepared); a moment on the wall clock
// becomes a frame only through a measurement of when the frame written next leaves the device.
// Nothing here touches a device or reads a clock: the device thread measures, places, asks for a
// block, writes it and says how much the device took.
class TSamplePlacement {
 public:
  using TWall = std::chrono::system_clock;

  // Silence before the first sample of every play: a stream loses its first milliseconds while
  // the sound server starts it.
  static constexpr double LeadInSeconds = 0.04;
  // Stop, Rewind and a play that cuts another fade the sound out over this long (raised cosine).
  static constexpr double FadeSeconds = 0.008;
  // The device is let go this long after the last sound has left it: the sound server's own
  // estimate of that moment may be a little early.
  static constexpr double ReleaseSeconds = 0.15;

  // `device` names the sound device in messages.
  explicit TSamplePlacement(std::string device) : Device(std::move(device)) {}

  // The device was opened and prepared for `rate` Hz: its frames count from 0 again.
  void Prepared(unsigned rate);

  struct TPlay {
    std::shared_ptr<const ISampleSource> Source;
    std::uint64_t From = 0;               // sample the play begins with
    std::optional<TWall::time_point> At;  // when that sample is to leave; none: at once
    std::uint64_t Number = 0;             // its request's, for Release and Withdraw
    bool Held = false;                    // its sound waits for a release
  };
  // A play to begin. One at once fades out the sound now playing; one at a given moment lets it
  // sound on until just before that moment.
  void Play(TPlay play);
  // The held play `number` may sound from `from` on: what was due before then stays silent.
  void Release(std::uint64_t number, TWall::time_point from);
  // The held play `number` is dropped unheard.
  void Withdraw(std::uint64_t number);
  // The play being written ends with a fade over the next few milliseconds of its samples.
  void FadeOut();
  // The waiting play is dropped.
  void DropPending() { Pending.reset(); }
  // The play being written and its fade are dropped unheard (the device failed or changed).
  void DropSound();
  // The last play's first frame is no longer followed (a new play, a device closed).
  void ForgetStart() { StartFrame.reset(); }

  // Places the waiting play by a measurement: the frame written next leaves the device at
  // `nextAt`, and `running` says whether the device plays already (one not started yet gets the
  // lead-in of silence first). A late play leaves out the samples whose moment has gone, counted
  // afresh at each look, so a device that takes nothing for a while makes the play later.
  void Place(TWall::time_point nextAt, bool running);
  // A play waits that no measurement has placed yet.
  bool Unplaced() const { return Pending && !Pending->Placed; }

  // The next `count` frames, from frame `Written()` on. They count as written only through
  // Wrote, which may be fewer: the frames left over are lost.
  std::span<const std::int16_t> Fill(std::size_t count);
  // The device took `frames` frames.
  void Wrote(std::uint64_t frames) { Written += frames; }

  // Sound still to be written: a play, a fade or a play waiting.
  bool SoundAhead() const { return Source || TailLeft() > 0 || Pending; }
  // The device frame just after the last sound frame, as things stand.
  std::uint64_t EndFrame() const;
  std::uint64_t WrittenFrames() const { return Written; }
  // The sample the play being written has got to (or stopped at).
  std::uint64_t Position() const { return Pos; }

  // When the last play's first sample leaves, by the device's count.
  struct TStart {
    std::uint64_t Sample = 0;  // the sample it began with
    TWall::time_point Leaves;
    bool Left = false;
  };
  struct TOutlook {
    bool Sounding = false;  // sound ahead, or still in the device
    bool Held = false;      // sounding, or its last sound left less than ReleaseSeconds ago
    // When the sound ends; none when no sound was ever written on this device and none is ahead.
    std::optional<TWall::time_point> SoundEnd;
    std::optional<TStart> Start;  // until the first look that finds it has left
  };
  // Where the sound stands by a measurement taken before this turn's writes: frame `measured`
  // leaves at `nextAt`, `delay` frames were still in the device, and it is `now`. An unsure
  // measurement (the thread was held up in it) says nothing of the first sample.
  TOutlook Follow(std::uint64_t measured, std::int64_t delay, TWall::time_point nextAt,
                  TWall::time_point now, bool sure);

  // What the device's report is to learn since the last look.
  struct TNews {
    std::optional<std::uint64_t> Position;  // the sample the play has got to
    std::optional<std::string> Error;       // a message, or "" to clear the last
    bool Cut = false;                       // the play stopped short: its file ended early
  };
  TNews TakeNews() { return std::exchange(News, TNews{}); }

 private:
  std::string Device;
  unsigned Rate = 0;
  std::uint64_t Written = 0;    // frames written since the device was prepared
  std::uint64_t SoundEnds = 0;  // device frame just after the last sound frame written
  // The play being written: the source from Pos on.
  std::shared_ptr<const ISampleSource> Source;
  std::uint64_t Pos = 0;
  // A fade-out still to be written, after the play it ends was cut.
  std::vector<std::int16_t> Tail;
  std::size_t TailAt = 0;
  // A play waiting for its first frame.
  struct TPending {
    std::shared_ptr<const ISampleSource> Source;
    std::uint64_t Asked = 0;  // sample the play was asked to begin with
    std::uint64_t From = 0;   // and the one it begins with, past the samples whose moment has gone
    std::optional<TWall::time_point> At;
    std::uint64_t Start = 0;  // device frame of its first sample
    std::uint64_t Number = 0;
    bool Held = false;  // its sound waits for a release: silence goes out meanwhile
    std::optional<TWall::time_point> NotBefore;  // released: nothing of it sounds before then
    bool Placed = false;                         // Start counted from a measurement
  };
  std::optional<TPending> Pending;
  // The device frame and sample the last play's sound began with.
  std::optional<std::uint64_t> StartFrame;
  std::uint64_t StartSample = 0;
  bool StartLeft = false;
  std::vector<std::int16_t> Block;
  TNews News;

  std::size_t Frames(double seconds) const;
  std::size_t TailLeft() const { return Tail.size() - TailAt; }
};

}  // namespace varnel
