/*
 * Lays sounds on a timeline counted in device frames and fills blocks of samples from it. A play
 * first waits as pending; Place turns its moment into a start frame, and Fill makes it the current
 * source when that frame comes. A sound that is cut off moves into a short faded tail, which is
 * played out before anything else. Follow sets the frame counts against the measured device delay
 * to tell what has really been heard. Place has to come before Fill, because a pending play has
 * start frame 0 until it is placed.
 */
#include "sound/SamplePlacement.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

using TSeconds = std::chrono::duration<double>;

// A raised-cosine fade-out of `length` samples: the gain for sample i.
double FadeGain(std::size_t i, std::size_t length) {
  // Adding 1 to both counts keeps the gain strictly between 1 and 0: a length of 3 gives about
  // 0.85, 0.5 and 0.15.
  return 0.5 * (1 + std::cos(M_PI * static_cast<double>(i + 1) / static_cast<double>(length + 1)));
}

TSamplePlacement::TWall::duration Span(double seconds) {
  return std::chrono::duration_cast<TSamplePlacement::TWall::duration>(TSeconds(seconds));
}

}  // namespace

// Frames count from 0 again, so frame numbers taken earlier do not fit the new count.
void TSamplePlacement::Prepared(unsigned rate) {
  Rate = rate;
  Written = 0;
  SoundEnds = 0;
}

void TSamplePlacement::Play(TPlay play) {
  // A play without a moment fades the current sound now; one with a moment lets it go on until
  // Fill cuts it just before the start.
  if (!play.At) FadeOut();
  // Replaces a play still pending. The asked position is kept beside the working one, because
  // Place moves the working one when the play is late.
  Pending =
      TPending{std::move(play.Source), play.From, play.From, play.At, 0, play.Number, play.Held,
               std::nullopt,           false};
}

void TSamplePlacement::Release(std::uint64_t number, TWall::time_point from) {
  // The number keeps a release meant for an earlier play from letting out the one that replaced
  // it.
  if (!Pending || !Pending->Held || Pending->Number != number) return;
  Pending->Held = false;
  Pending->NotBefore = from;
}

void TSamplePlacement::Withdraw(std::uint64_t number) {
  // Once released, a play is no longer held and cannot be withdrawn here.
  if (Pending && Pending->Held && Pending->Number == number) Pending.reset();
}

void TSamplePlacement::FadeOut() {
  if (!Source) return;
  // Near the end of the source the fade is only as long as the samples that remain.
  const std::size_t length = std::min<std::uint64_t>(Frames(FadeSeconds), Source->Frames() - Pos);
  std::vector<std::int16_t> fade(length);
  const std::size_t got = Source->Read(Pos, fade);
  fade.resize(got);
  // The curve spans the samples really read, so a short read still fades right down.
  for (std::size_t i = 0; i < got; ++i)
    fade[i] = static_cast<std::int16_t>(std::lround(fade[i] * FadeGain(i, got)));
  Pos += got;
  // The part already played is dropped first; what remains of an older fade stays ahead of the new
  // one.
  Tail.erase(Tail.begin(), Tail.begin() + static_cast<std::ptrdiff_t>(TailAt));
  TailAt = 0;
  Tail.insert(Tail.end(), fade.begin(), fade.end());
  Source.reset();
}

// Cuts the sound at once, without a fade; a pending play is left alone.
void TSamplePlacement::DropSound() {
  Source.reset();
  Tail.clear();
  TailAt = 0;
}

std::size_t TSamplePlacement::Frames(double seconds) const {
  return static_cast<std::size_t>(std::lround(seconds * Rate));
}

void TSamplePlacement::Place(TWall::time_point nextAt, bool running) {
  if (!Pending) return;
  Pending->Placed = true;
  // The first free frame comes after the rest of the tail and, with a sound still playing, after
  // room for its fade.
  std::uint64_t earliest = Written + TailLeft() + (Source ? Frames(FadeSeconds) : 0);
  if (!Pending->At) {
    Pending->Start = earliest + Frames(LeadInSeconds);
    return;
  }
  // A device that is not yet running gets the lead-in before its first sound.
  if (!running) earliest += Frames(LeadInSeconds);
  if (Pending->NotBefore) {
    // Released late: what was to sound before the release stays silent.
    const std::int64_t from = static_cast<std::int64_t>(Written) +
                              std::llround(TSeconds(*Pending->NotBefore - nextAt).count() * Rate);
    earliest = std::max<std::int64_t>(static_cast<std::int64_t>(earliest), from);
  }
  // `nextAt` is the moment frame `Written` leaves the device, so at rate 8000 a play due 0.5 s
  // later starts 4000 frames after `Written`.
  const double ahead = TSeconds(*Pending->At - nextAt).count() * Rate;
  const std::int64_t start = static_cast<std::int64_t>(Written) + std::llround(ahead);
  if (start >= static_cast<std::int64_t>(earliest)) {
    // In time again: samples that an earlier placing left out are put back.
    Pending->From = Pending->Asked;
    Pending->Start = static_cast<std::uint64_t>(start);
    return;
  }
  // Late: leave out the samples whose moment has gone, so the rest keeps its place.
  Pending->From =
      Pending->Asked + (earliest - static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0)));
  // With a due frame of 1000 and 1300 the earliest possible, 300 samples are skipped and the play
  // starts at 1300.
  Pending->Start = earliest;
  // Nothing of the sound would be left, so the play is dropped and reported as an error.
  if (Pending->From >= Pending->Source->Frames()) {
    Pending.reset();
    News.Error = "Sound device " + Device + ": the moment to play had passed";
  }
}

// A pending play is the last thing on the timeline, so its end decides. Otherwise the source
// follows the tail, and with neither the last recorded end stands.
std::uint64_t TSamplePlacement::EndFrame() const {
  if (Pending) return Pending->Start + (Pending->Source->Frames() - Pending->From);
  if (Source) return Written + TailLeft() + (Source->Frames() - Pos);
  if (TailLeft() > 0) return Written + TailLeft();
  return SoundEnds;
}

// The result views the member block and holds only until the next call. `Written` is not advanced
// here, so frame numbers are `Written` plus the place in the block.
std::span<const std::int16_t> TSamplePlacement::Fill(std::size_t count) {
  Block.assign(count, 0);
  std::size_t i = 0;
  while (i < count) {
    const std::uint64_t frame = Written + i;
    if (Pending && frame >= Pending->Start && Pending->Held) {
      i = count;  // held back: silence until it is released or its samples have gone by
      continue;
    }
    if (Pending && frame >= Pending->Start) {
      Source = Pending->Source;
      Pos = Pending->From;
      StartFrame = frame;
      StartSample = Pos;
      StartLeft = false;
      Pending.reset();
      News.Error = "";
      News.Position = Pos;
      continue;
    }
    std::size_t limit = count - i;
    // Stops the piece at the start frame, so the next turn of the loop begins the pending play
    // exactly there. The difference is positive, since a start already reached was handled above.
    if (Pending) limit = std::min<std::uint64_t>(limit, Pending->Start - frame);
    if (TailLeft() > 0) {
      const std::size_t n = std::min(limit, TailLeft());
      std::copy_n(Tail.begin() + static_cast<std::ptrdiff_t>(TailAt), n, Block.begin() + i);
      TailAt += n;
      i += n;
      SoundEnds = Written + i;
      continue;
    }
    if (Source) {
      // A play at a given moment cuts the one before it just before that moment.
      if (Pending && frame + Frames(FadeSeconds) >= Pending->Start) {
        // The faded samples are now in the tail, which the next turn plays up to the start.
        FadeOut();
        continue;
      }
      std::uint64_t n = std::min<std::uint64_t>(limit, Source->Frames() - Pos);
      // Stops where the fade has to begin. The test above ensures this is at least one frame, so
      // the unsigned subtraction cannot wrap.
      if (Pending) n = std::min<std::uint64_t>(n, Pending->Start - Frames(FadeSeconds) - frame);
      const std::size_t got =
          Source->Read(Pos, std::span(Block).subspan(i, static_cast<std::size_t>(n)));
      // The source gave fewer samples than it promised: it is dropped, and silence follows.
      if (got < n) {
        News.Error = "Wave file " + Source->Name() + ": ends before its data";
        News.Cut = true;
        Source.reset();
      }
      Pos += got;
      i += got;
      SoundEnds = Written + i;
      if (Source && Pos >= Source->Frames()) Source.reset();  // the source's end
      News.Position = Pos;
      continue;
    }
    i += limit;  // silence
  }
  return Block;
}

TSamplePlacement::TOutlook TSamplePlacement::Follow(std::uint64_t measured, std::int64_t delay,
                                                    TWall::time_point nextAt, TWall::time_point now,
                                                    bool sure) {
  TOutlook outlook;
  const std::uint64_t end = EndFrame();
  // The delay was measured before this turn's writes: what has left the device counts from the
  // frames written by then, not from those written since.
  const std::uint64_t played =
      measured - std::min<std::uint64_t>(
                     measured, static_cast<std::uint64_t>(std::max<std::int64_t>(delay, 0)));
  // Frames written but not yet played still count as sounding: with 5000 measured and a delay of
  // 1200, 3800 have been played, so a sound ending at 4500 is still heard.
  outlook.Sounding = SoundAhead() || played < SoundEnds;
  // Stays true for ReleaseSeconds after the last sound has left the device.
  outlook.Held = outlook.Sounding || played < SoundEnds + Frames(ReleaseSeconds);
  if (end > 0 || outlook.Sounding)
    outlook.SoundEnd = nextAt + Span((double(end) - double(measured)) / Rate);
  // Reported on each sure measurement until the start has left the device; the report that says so
  // is the last for that start.
  if (StartFrame && !StartLeft && sure) {
    // Counted from frame `measured`, which leaves at `nextAt`: a start 4000 frames earlier at rate
    // 8000 left half a second before it.
    const auto leaves = nextAt + Span((double(*StartFrame) - double(measured)) / Rate);
    StartLeft = leaves <= now;
    outlook.Start = TStart{StartSample, leaves, StartLeft};
  }
  return outlook;
}

}  // namespace varnel
