// Where each frame of a sound device comes from, without a device: plays at once and at a
// moment, held plays and their release, fades, late starts and where the sound ends. A device
// here plays frame f at T0 + f / rate (unless a case says it fell behind), and every block it is
// handed is written whole.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/SamplePlacement.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using TWall = TSamplePlacement::TWall;

// A fixed moment keeps the tests independent of the real clock. The moments in the tables below
// are milliseconds after it, and at 1000 Hz a frame lasts one millisecond, so frame numbers and
// milliseconds can be read as the same number.
const TWall::time_point T0 = TWall::time_point{} + 1'800'000'000s;
TWall::time_point Ms(double ms) {
  return T0 + std::chrono::duration_cast<TWall::duration>(std::chrono::duration<double>(ms / 1e3));
}

// Source 'A' holds First + i at sample i, 'B' holds -(First + i): a written frame tells which
// source and which sample it is. `readable` samples can be read
// of the `frames` its header claims.
class TFakeSource final : public ISampleSource {
 public:
  // A Readable below Count stands for a file cut short: its header promises more samples than can
  // be read.
  TFakeSource(char name, std::uint64_t frames, std::uint64_t readable)
      : Id(name), Label(std::string(1, name) + ".wav"), Count(frames), Readable(readable) {}
  std::uint64_t Frames() const override { return Count; }
  // A count smaller than the span is the only sign that the samples have run out, and the rest of
  // the span is left untouched.
  std::size_t Read(std::uint64_t from, std::span<std::int16_t> into) const override {
    std::size_t n = 0;
    for (; n < into.size() && from + n < Readable; ++n) into[n] = Sample(Id, from + n);
    return n;
  }
  const std::string& Name() const override { return Label; }

  // The offset keeps each sample away from 0, so a zero frame can only mean silence. It also
  // limits the length: 10000 + i must stay within 32767, which the longest play here, 12000
  // samples, does by ending at 21999.
  static constexpr int First = 10000;
  static std::int16_t Sample(char id, std::uint64_t i) {
    const auto value = static_cast<std::int16_t>(First + i);
    return id == 'A' ? value : static_cast<std::int16_t>(-value);
  }

 private:
  char Id;
  std::string Label;
  std::uint64_t Count, Readable;
};

// The frames as runs: "40 silent, A 0-259, 8 faded, B 0-199". A source's samples run on by one
// from frame to frame; a fade's fall faster.
std::string Describe(const std::vector<std::int16_t>& frames) {
  // True if frame k + 1 carries on from frame k, one further from zero on the same side. The last
  // frame has no successor, and a change from A to B changes the sign, so both end a run.
  auto runsOn = [&](std::size_t k) {
    return k + 1 < frames.size() && ((frames[k] > 0 && frames[k + 1] == frames[k] + 1) ||
                                     (frames[k] < 0 && frames[k + 1] == frames[k] - 1));
  };
  std::string text;
  for (std::size_t i = 0, n = 0; i < frames.size(); i += n) {
    if (!text.empty()) text += ", ";
    n = 1;
    // A run of samples needs at least two frames, so a lone sample counts as faded. For 10000,
    // 10001, 10002 the loop reaches n = 3, and taking First off the first value gives "A 0-2". The
    // faded count stops at a zero or where a new run begins.
    if (frames[i] == 0) {
      while (i + n < frames.size() && frames[i + n] == 0) ++n;
      text += std::to_string(n) + " silent";
    } else if (runsOn(i)) {
      while (runsOn(i + n - 1)) ++n;
      const int first = std::abs(frames[i]) - TFakeSource::First;
      text += (frames[i] > 0 ? "A " : "B ") + std::to_string(first) + "-" +
              std::to_string(first + n - 1);
    } else {
      while (i + n < frames.size() && frames[i + n] != 0 && !runsOn(i + n)) ++n;
      text += std::to_string(n) + " faded";
    }
  }
  return text;
}

// A device driven turn by turn, as the device thread drives the placement.
struct TRig {
  unsigned Rate;
  TSamplePlacement Placement{"test"};
  // Out gathers the frames of all turns, so an index into it is also the device's frame number.
  std::vector<std::int16_t> Out;
  bool Running = false;
  // The number of the latest play. Release and Withdraw pass it on, so they act on the play made
  // last.
  std::uint64_t Plays = 0;
  std::optional<std::string> Error;
  bool Cut = false;

  explicit TRig(unsigned rate) : Rate(rate) { Placement.Prepared(rate); }

  double MsOf(std::uint64_t frame) const { return frame * 1000.0 / Rate; }
  // Runs after both Place and Fill, so news from either step is caught. Cut stays set once seen,
  // while a later error replaces an earlier one.
  void Look() {
    TSamplePlacement::TNews news = Placement.TakeNews();
    if (news.Error) Error = news.Error;
    Cut = Cut || news.Cut;
  }
  // One turn: place by the device's count (`behindMs`: its frames leave that much later than
  // counted), then `ms` of frames.
  void Turn(double ms, double behindMs = 0) {
    // Place comes before Fill because it settles what the next frames hold, and Wrote comes last
    // because it moves the count the next turn starts from. Running is still false on the first
    // turn with frames, which is what calls for the lead-in. With 50 frames written at 1000 Hz and
    // behindMs 100, the next frame is said to leave at 150 ms.
    Placement.Place(Ms(MsOf(Placement.WrittenFrames()) + behindMs), Running);
    Look();
    const auto count = static_cast<std::size_t>(std::lround(ms * Rate / 1000));
    const auto block = Placement.Fill(count);
    Look();
    Out.insert(Out.end(), block.begin(), block.end());
    Placement.Wrote(count);
    // A turn of 0 ms places a play without starting the device.
    Running = Running || count > 0;
  }
};

using TAction = std::function<void(TRig&)>;

// The action runs after this function has returned, so the lambda captures by value. The play's
// number is taken when the action runs, not when the table is built. By default the whole file can
// be read.
TAction Play(char id, std::uint64_t frames, std::optional<double> atMs = std::nullopt,
             bool held = false, std::uint64_t readable = UINT64_MAX) {
  return [=](TRig& rig) {
    auto source = std::make_shared<const TFakeSource>(id, frames, std::min(frames, readable));
    rig.Placement.Play(
        {source, 0, atMs ? std::optional(Ms(*atMs)) : std::nullopt, ++rig.Plays, held});
  };
}
TAction Held(char id, std::uint64_t frames, double atMs) { return Play(id, frames, atMs, true); }
TAction Release(double fromMs) {
  return [=](TRig& rig) { rig.Placement.Release(rig.Plays, Ms(fromMs)); };
}
TAction Withdraw() {
  return [](TRig& rig) { rig.Placement.Withdraw(rig.Plays); };
}
// Stopping takes two calls: one fades what is sounding, the other drops what still waits.
TAction Stop() {
  return [](TRig& rig) {
    rig.Placement.FadeOut();
    rig.Placement.DropPending();
  };
}
TAction Turn(double ms, double behindMs = 0) {
  return [=](TRig& rig) { rig.Turn(ms, behindMs); };
}

TEST(SamplePlacement, EachPlaysFirstSampleLandsWhereItsMomentAndTheLeadInAllow) {
  // A play with a moment ties each sample to a frame: sample = frame - moment at 1000 Hz. With the
  // moment at 10 and a lead-in of 40 frames, frame 40 carries sample 30 and sample 299 falls on
  // frame 309, which leaves 90 of the 400 frames silent. A play at once has no such tie and starts
  // with sample 0 after the lead-in.
  struct TCase {
    const char* Name;
    unsigned Rate;
    // The actions of a row share one rig and run in order. A Play, Release or Stop can change only
    // frames not yet written, so a Stop after Turn(100) begins its fade at frame 100.
    std::vector<TAction> Actions;
    // When B is due at frame 300, A must be silent by then: its fade takes frames 292 to 299, and
    // its last full sample is 251, on frame 40 + 251 = 291. When B plays at once, the fade takes
    // frames 100 to 107, the lead-in 108 to 147, and B has the remaining 52 frames.
    std::string Frames;
    // An empty text means that no error may be reported, and this is checked too.
    std::string Error = "";
  } cases[] = {
      {"at once on a device not started: 40 ms of silence first",
       1000,
       {Play('A', 300), Turn(400)},
       "40 silent, A 0-299, 60 silent"},
      {"at once at 12 kHz: the lead-in is 40 ms whatever the rate",
       12000,
       {Play('A', 12000), Turn(300)},
       "480 silent, A 0-3119"},
      {"at a moment: its first sample on that moment's frame",
       1000,
       {Play('A', 300, 500), Turn(1000)},
       "500 silent, A 0-299, 200 silent"},
      {"at a moment inside the lead-in of a device not started: the samples due before its end "
       "are left out",
       1000,
       {Play('A', 300, 10), Turn(400)},
       "40 silent, A 30-299, 90 silent"},
      {"at a moment gone on a running device: the rest of the play keeps its place",
       1000,
       {Turn(100), Play('A', 300, 50), Turn(300)},
       "100 silent, A 50-299, 50 silent"},
      {"the device fell behind the clock before the first sample: counted afresh, the samples "
       "whose moment has gone are left out",
       1000,
       {Play('A', 300, 100), Turn(50), Turn(300, 100)},
       "50 silent, A 50-299, 50 silent"},
      {"at a moment gone by the whole play: nothing sounds and the message says so",
       1000,
       {Turn(1000), Play('A', 300, 500), Turn(500)},
       "1500 silent",
       "Sound device test: the moment to play had passed"},
      {"held: silence past its moment while held, nothing ever when withdrawn",
       1000,
       {Held('A', 300, 100), Turn(200), Withdraw(), Release(0), Turn(400)},
       "600 silent"},
      {"held and released before its moment: its first sample lands on its moment",
       1000,
       {Held('A', 300, 500), Turn(300), Release(200), Turn(700)},
       "500 silent, A 0-299, 200 silent"},
      {"held and released late: the samples due before the release are left out, the rest keep "
       "their place",
       1000,
       {Held('A', 1000, 500), Turn(700), Release(800), Turn(500)},
       "800 silent, A 300-699"},
      {"Stop: the sound fades out over 8 ms, then silence",
       1000,
       {Play('A', 1000), Turn(100), Stop(), Turn(100)},
       "40 silent, A 0-59, 8 faded, 92 silent"},
      {"Stop at 12 kHz: the fade lasts 8 ms whatever the rate",
       12000,
       {Play('A', 12000), Turn(100), Stop(), Turn(20)},
       "480 silent, A 0-719, 96 faded, 144 silent"},
      {"Stop within the last 8 ms: the fade takes what is left of the play",
       1000,
       {Play('A', 63), Turn(100), Stop(), Turn(100)},
       "40 silent, A 0-59, 3 faded, 97 silent"},
      {"a play at a moment replaces one still playing: that one fades out in the 8 ms before "
       "the moment",
       1000,
       {Play('A', 1000), Turn(100), Play('B', 1000, 300), Turn(400)},
       "40 silent, A 0-251, 8 faded, B 0-199"},
      {"a play at once replaces one still playing: it fades out, then the lead-in",
       1000,
       {Play('A', 1000), Turn(100), Play('B', 1000), Turn(100)},
       "40 silent, A 0-59, 8 faded, 40 silent, B 0-51"},
      {"a file that ends before its data: the play stops there and the message names the file",
       1000,
       {Play('A', 300, std::nullopt, false, 100), Turn(400)},
       "40 silent, A 0-99, 260 silent",
       "Wave file A.wav: ends before its data"},
  };
  // The late release shows the same arithmetic as the late start: with the moment at 500 and the
  // release at 800, frame 800 carries sample 300. The turns end at frame 1200, so the last sample
  // heard is 699.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRig rig(c.Rate);
    for (const TAction& action : c.Actions) action(rig);
    EXPECT_EQ(Describe(rig.Out), c.Frames);
    EXPECT_EQ(rig.Error.value_or(""), c.Error);
    // Only a file that ends early counts as a cut. A missed moment reports an error but leaves Cut
    // false.
    EXPECT_EQ(rig.Cut, c.Error.starts_with("Wave file"));
  }
}

TEST(SamplePlacement, AFadeFallsSmoothlyFromTheSoundToSilence) {
  TRig rig(12000);
  Play('A', 12000)(rig);
  rig.Turn(100);
  // The first frame not yet written when Stop is called, here 1200, is where the fade must begin.
  const std::size_t cut = rig.Out.size();
  Stop()(rig);
  rig.Turn(20);
  // Starting from 1 means that even the first faded frame must be below full level.
  double last = 1;
  // 96 frames are 8 ms at 12 kHz.
  for (std::size_t i = cut; i < cut + 96; ++i) {
    SCOPED_TRACE(i - cut);
    // The lead-in fills the first 480 frames, so frame i would carry sample i - 480. Dividing by
    // that unfaded sample leaves the gain alone.
    const double gain = rig.Out[i] / double(TFakeSource::Sample('A', i - 480));
    EXPECT_LT(gain, last);
    EXPECT_GT(gain, 0);
    last = gain;
  }
  // The last step must be close to zero, or the change to silence would be heard as a click.
  EXPECT_LT(last, 0.01);
  EXPECT_GT(rig.Out[cut], 0.99 * TFakeSource::Sample('A', cut - 480));  // no step at its start
}

TEST(SamplePlacement, TheSoundsEndAndFirstSampleAreTimedByTheDevicesCount) {
  // Each look measures the device after the actions, at `NowMs`: the frame written next leaves
  // at its own moment (frame f at f ms), and the frames written after the one leaving now are
  // still in the device.
  struct TCase {
    const char* Name;
    std::vector<TAction> Actions;
    // The moment of the look, which may lie before the end of the written frames. Both ends are
    // exact: a sample due at 40 has not left at 39 and has left at 40.
    double NowMs;
    bool Sure = true;
    // The two differ after the sound: with its end at 340, Sounding is false from 340 on, while
    // Held stays true until 340 + 150 = 490.
    bool Sounding = true, Held = true;
    // The end is the moment after the last sound frame: 300 samples after a lead-in of 40 give
    // 340. A stop at frame 100 moves it to 108, the end of the fade.
    std::optional<double> SoundEndMs = std::nullopt;
    // Stays empty if no sample has been written yet, as after Turn(0), or if the measurement is
    // not sure.
    std::optional<double> StartMs = std::nullopt;  // when the first sample leaves, as told
    bool Left = false;
  };
  const TCase cases[] = {
      {.Name = "a play waiting for its moment ends that moment plus its length",
       .Actions = {Play('A', 300, 500), Turn(0)},
       .NowMs = 0,
       .SoundEndMs = 800},
      {.Name = "its first sample's moment is told until a look finds it has left",
       .Actions = {Play('A', 300), Turn(100)},
       .NowMs = 39,
       .SoundEndMs = 340,
       .StartMs = 40},
      {.Name = "and told as left once its moment has come",
       .Actions = {Play('A', 300), Turn(100)},
       .NowMs = 40,
       .SoundEndMs = 340,
       .StartMs = 40,
       .Left = true},
      {.Name = "an unsure measurement says nothing of the first sample",
       .Actions = {Play('A', 300), Turn(100)},
       .NowMs = 39,
       .Sure = false,
       .SoundEndMs = 340},
      {.Name = "a stopped play ends with its fade",
       .Actions = {Play('A', 1000), Turn(100), Stop()},
       .NowMs = 50,
       .SoundEndMs = 108,
       .StartMs = 40,
       .Left = true},
      {.Name = "the last sound frame still in the device: sounding",
       .Actions = {Play('A', 300), Turn(400)},
       .NowMs = 339,
       .SoundEndMs = 340,
       .StartMs = 40,
       .Left = true},
      {.Name = "the sound has left: the device is held 150 ms more",
       .Actions = {Play('A', 300), Turn(400)},
       .NowMs = 340,
       .Sounding = false,
       .SoundEndMs = 340,
       .StartMs = 40,
       .Left = true},
      {.Name = "150 ms after the sound left, the device is let go",
       .Actions = {Play('A', 300), Turn(490)},
       .NowMs = 490,
       .Sounding = false,
       .Held = false,
       .SoundEndMs = 340,
       .StartMs = 40,
       .Left = true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRig rig(1000);
    for (const TAction& action : c.Actions) action(rig);
    const std::uint64_t written = rig.Placement.WrittenFrames();
    // The second argument is the number of frames still in the device: with 400 written and a look
    // at 339 it is 61. The conversions between frames and milliseconds hold only because the rig
    // runs at 1000 Hz.
    auto look = [&] {
      return rig.Placement.Follow(written, static_cast<std::int64_t>(written - c.NowMs),
                                  Ms(written), Ms(c.NowMs), c.Sure);
    };
    const auto outlook = look();
    EXPECT_EQ(outlook.Sounding, c.Sounding);
    EXPECT_EQ(outlook.Held, c.Held);
    EXPECT_EQ(outlook.SoundEnd, c.SoundEndMs ? std::optional(Ms(*c.SoundEndMs)) : std::nullopt);
    // This must be an ASSERT: if a start were missing where one is expected, the row would
    // otherwise slip through at the continue below.
    ASSERT_EQ(outlook.Start.has_value(), c.StartMs.has_value());
    if (!outlook.Start) continue;
    EXPECT_EQ(outlook.Start->Sample, 0u);
    EXPECT_EQ(outlook.Start->Leaves, Ms(*c.StartMs));
    EXPECT_EQ(outlook.Start->Left, c.Left);
    // Follow is called again with the same arguments, so any difference comes from what the
    // placement remembers of the first look.
    EXPECT_EQ(look().Start.has_value(), !c.Left);  // told as left once, then no more
  }
}

}  // namespace
}  // namespace varnel
