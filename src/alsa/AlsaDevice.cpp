#include "alsa/AlsaDevice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numeric>
#include <thread>
#include <utility>

#include "alsa/AlsaMessages.h"

namespace varnel {

namespace {

using namespace std::chrono_literals;
using TSeconds = std::chrono::duration<double>;

// One device call this long: the device (its sound server) hangs.
constexpr auto HangLimit = 2s;
// A running device that takes no sample for this long is taken for dead.
constexpr auto StallLimit = 2s;
// A Play that the device could only begin this late is dropped: the cycle it belonged to is gone.
constexpr auto LateLimit = 1s;

// Silence before the first sample of every play: a stream loses its first milliseconds while
// the sound server starts it.
constexpr double LeadInSeconds = 0.04;
// The device is let go this long after the last sound has left it: the sound server's own
// estimate of that moment may be a little early.
constexpr double ReleaseSeconds = 0.15;
// A measurement of the device's delay that took longer than this is not trusted to the
// millisecond; after this many such turns in a row the next is taken all the same.
constexpr auto MeasureLimit = 3ms;
constexpr int MaxUnsureTurns = 20;
// Stop, Rewind and a play that cuts another fade the sound out over this long (raised cosine).
constexpr double FadeSeconds = 0.008;

std::atomic<int> AbandonedThreads{0};

constexpr std::size_t BlockFrames = 4096;

// Frames per period that a rate converter turns into a whole number of frames at every usual
// device rate. ALSA's converters work period by period at the ratio of the two period sizes, so
// a period that converts to a rounded size plays every tone off its frequency (a 5512 Hz file on
// a 48 kHz card: 800 Hz came out 1.5 Hz low). At least 40 ms; none (0) when the rate has no such
// period of a second or less.
snd_pcm_uframes_t ExactPeriod(unsigned rate) {
  static constexpr unsigned DeviceRates[] = {8000,  16000, 32000, 44100,
                                             48000, 88200, 96000, 192000};
  std::uint64_t period = 1;
  for (const unsigned device : DeviceRates)
    period = std::lcm(period, rate / std::gcd(rate, device));
  if (period > rate) return 0;
  const std::uint64_t least = (rate + 24) / 25;
  return static_cast<snd_pcm_uframes_t>((least + period - 1) / period * period);
}

// A raised-cosine fade-out of `length` samples: the gain for sample i.
double FadeGain(std::size_t i, std::size_t length) {
  return 0.5 * (1 + std::cos(M_PI * static_cast<double>(i + 1) / static_cast<double>(length + 1)));
}

}  // namespace

int TAlsaDevice::LeftBehind() { return AbandonedThreads; }

bool TAlsaDevice::Hung() const { return SlowerThan(HangLimit); }

void TAlsaDevice::Start() {
  std::thread([self = shared_from_this()] { self->Run(); }).detach();
}

bool TAlsaDevice::Post(TRequest request, std::chrono::milliseconds limit, TReport& report) {
  std::unique_lock lock(Mutex);
  request.Generation = ++Generations;
  Request = std::move(request);
  Wake.notify_all();
  if (!SlowerThan(CommandLimit)) Reported.wait_for(lock, limit, [&] { return Answered(); });
  report = Snapshot(lock);
  return report.Answered;
}

std::uint64_t TAlsaDevice::Posted() const {
  std::lock_guard lock(Mutex);
  return Generations;
}

TAlsaDevice::TReport TAlsaDevice::Snapshot() const {
  std::unique_lock lock(Mutex);
  return Snapshot(lock);
}

std::optional<TAlsaDevice::TWall::time_point> TAlsaDevice::BusyFrom() const {
  const std::int64_t since = BusySince;
  if (since == 0) return std::nullopt;
  return TWall::now() - std::chrono::duration_cast<TWall::duration>(
                            TSteady::now() - TSteady::time_point(TSteady::duration(since)));
}

void TAlsaDevice::Abandon() {
  std::lock_guard lock(Mutex);
  if (Abandoned) return;
  Abandoned = true;
  ++AbandonedThreads;
  Wake.notify_all();
}

void TAlsaDevice::End(std::chrono::milliseconds limit) {
  TReport report;
  TRequest quit;
  quit.Kind = TRequest::TKind::Quit;
  Post(std::move(quit), 0ms, report);
  std::unique_lock lock(Mutex);
  Reported.wait_for(lock, limit, [this] { return Ended; });
}

void TAlsaDevice::Release(std::uint64_t play, TWall::time_point from) {
  std::lock_guard lock(Mutex);
  ReleasedPlay = play;
  ReleasedFrom = from;
  Wake.notify_all();
}

void TAlsaDevice::Withdraw(std::uint64_t play) {
  std::lock_guard lock(Mutex);
  WithdrawnPlay = play;
  Wake.notify_all();
}

TAlsaDevice::TReport TAlsaDevice::Snapshot(const std::unique_lock<std::mutex>&) const {
  TReport report = Current;
  report.Answered = Answered();
  return report;
}

bool TAlsaDevice::SlowerThan(std::chrono::nanoseconds limit) const {
  const std::int64_t since = BusySince;
  return since != 0 && TSteady::now().time_since_epoch().count() - since > limit.count();
}

std::string TAlsaDevice::DeviceError(const std::string& what, int err) const {
  return "Sound device " + Name + ": " + what + " (" + snd_strerror(err) + ")";
}

std::size_t TAlsaDevice::Frames(double seconds) const {
  return static_cast<std::size_t>(std::lround(seconds * Rate));
}

void TAlsaDevice::Run() {
  std::uint64_t taken = 0;
  std::unique_lock lock(Mutex);
  for (;;) {
    if (Abandoned) break;
    if (Request.Generation != taken) {
      TRequest request = Request;
      taken = request.Generation;
      Current.Generation = taken;
      Current.Done = false;
      lock.unlock();
      Take(request);
      lock.lock();
      continue;
    }
    if (Quitting && !Pcm) break;
    lock.unlock();
    if (Pcm) Pump();
    lock.lock();
    if (Abandoned) break;
    if (Request.Generation != taken) continue;
    if (Pcm) {
      Wake.wait_for(lock, PumpInterval);
    } else if (!Quitting) {
      Wake.wait(lock, [&] { return Abandoned || Request.Generation != taken; });
    }
  }
  const bool abandoned = Abandoned;
  lock.unlock();
  CloseDevice();
  Source.reset();
  Pending.reset();
  lock.lock();
  Ended = true;
  Current.Sounding = false;
  Reported.notify_all();
  if (abandoned) --AbandonedThreads;
}

void TAlsaDevice::Take(const TRequest& request) {
  using TKind = TRequest::TKind;
  switch (request.Kind) {
    case TKind::Idle:
    case TKind::Quit:
      Quitting = request.Kind == TKind::Quit;
      FadeOutNow();
      Pending.reset();
      if (Pcm && Started) Pump();  // the fade goes out now, and SoundEnd says when it ends
      Tell([&](TReport& r) {
        r.Done = true;
        r.Ok = true;
        r.Position = Pos;
      });
      if (!Started) CloseDevice();  // nothing sounds yet: the device goes at once
      return;
    case TKind::Check: {
      std::string error;
      const bool ok = Ready(request.Source->Format.SampleRate, error);
      if (ok && !SoundAhead()) CloseDevice();  // checked; held only while playing
      Tell([&](TReport& r) {
        r.Done = true;
        r.Ok = ok;
        r.Error = error;
        r.Sounding = false;
        r.Position = 0;
        r.SoundEnd.reset();
      });
      return;
    }
    case TKind::Play: {
      StartFrame.reset();
      Tell([&](TReport& r) {
        r.Error.clear();
        r.Start.reset();
        r.Cut.reset();
      });
      std::string error;
      bool ok = Ready(request.Source->Format.SampleRate, error);
      if (ok && !request.At && TSteady::now() - request.Made > LateLimit) {
        ok = false;
        error = "Sound device " + Name + ": answered too late to play";
        if (!SoundAhead()) CloseDevice();
      }
      if (ok) {
        // A play in progress: cut at once for a play that starts now; for one at a given
        // moment it sounds on until just before that moment.
        if (!request.At) FadeOutNow();
        Pending =
            TPending{request.Source,     request.From, request.From, request.At, request.Made, 0,
                     request.Generation, request.Held, std::nullopt, false};
        LastProgress = TSteady::now();
        Tell([&](TReport& r) {
          r.Sounding = true;
          r.Position = request.From;
        });
        Pump();  // the first samples go out now, not at the next turn
      }
      Tell([&](TReport& r) {
        r.Done = true;
        r.Ok = ok && r.Error.empty();
        if (!ok) r.Error = error;
      });
      return;
    }
  }
}

bool TAlsaDevice::Ready(unsigned rate, std::string& error) {
  if (Pcm && Rate == rate) return true;
  if (Pcm) {
    Source.reset();
    Tail.clear();
    TailAt = 0;
    CloseDevice();
  }
  SilenceAlsaMessages();
  snd_pcm_t* pcm = nullptr;
  int err = DeviceCall(
      [&] { return snd_pcm_open(&pcm, Name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); });
  if (err < 0) {
    error = DeviceError("cannot open", err);
    return false;
  }
  Pcm = pcm;
  Rate = rate;
  err = DeviceCall([&] { return Configure(); });
  if (err < 0) {
    error = DeviceError("cannot play 16-bit mono at " + std::to_string(rate) + " Hz", err);
    CloseDevice();
    return false;
  }
  err = DeviceCall([&] { return snd_pcm_prepare(Pcm); });
  if (err < 0) {
    error = DeviceError("cannot start", err);
    CloseDevice();
    return false;
  }
  Written = 0;
  SoundEnds = 0;
  Started = false;
  LastProgress = TSteady::now();
  return true;
}

int TAlsaDevice::Configure() {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  int err = 0;
  for (const int convert : {0, 1}) {
    err = snd_pcm_hw_params_any(Pcm, hw);
    if (err < 0) return err;
    snd_pcm_hw_params_set_rate_resample(Pcm, hw, convert);
    if ((err = snd_pcm_hw_params_set_access(Pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(Pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(Pcm, hw, 1)) < 0)
      return err;
    if ((err = snd_pcm_hw_params_set_rate(Pcm, hw, Rate, 0)) < 0) continue;
    snd_pcm_uframes_t period = convert ? ExactPeriod(Rate) : 0;
    if (period > 0 && snd_pcm_hw_params_set_period_size(Pcm, hw, period, 0) == 0) {
      const auto periods = std::max<snd_pcm_uframes_t>(
          2, static_cast<snd_pcm_uframes_t>(std::ceil(BufferSeconds * Rate / period)));
      snd_pcm_uframes_t buffer = periods * period;
      if (snd_pcm_hw_params_set_buffer_size(Pcm, hw, buffer) < 0)
        snd_pcm_hw_params_set_buffer_size_near(Pcm, hw, &buffer);
    } else {
      unsigned bufferUs = static_cast<unsigned>(BufferSeconds * 1e6);
      // Two periods: with four, the PulseAudio plugin on a server with no other stream stops
      // taking samples now and then (the sound breaks off and comes back late).
      unsigned periodUs = bufferUs / 2;
      snd_pcm_hw_params_set_buffer_time_near(Pcm, hw, &bufferUs, nullptr);
      snd_pcm_hw_params_set_period_time_near(Pcm, hw, &periodUs, nullptr);
    }
    err = snd_pcm_hw_params(Pcm, hw);
    if (err < 0) return err;
    snd_pcm_hw_params_get_buffer_size(hw, &Buffer);
    snd_pcm_uframes_t periodSize = 0;
    snd_pcm_hw_params_get_period_size(hw, &periodSize, nullptr);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(Pcm, sw);
    // The thread starts the device itself, once its first samples are in.
    snd_pcm_uframes_t boundary = 0;
    snd_pcm_sw_params_get_boundary(sw, &boundary);
    snd_pcm_sw_params_set_start_threshold(Pcm, sw, boundary);
    snd_pcm_sw_params_set_avail_min(Pcm, sw, periodSize);
    return snd_pcm_sw_params(Pcm, sw);
  }
  return err;
}

void TAlsaDevice::CloseDevice() {
  if (!Pcm) return;
  DeviceCall([&] {
    snd_pcm_drop(Pcm);
    return snd_pcm_close(Pcm);
  });
  Pcm = nullptr;
  Rate = 0;
  Started = false;
  StartFrame.reset();  // its frame counted on the device just closed
}

void TAlsaDevice::Fail(std::string error) {
  Source.reset();
  Tail.clear();
  TailAt = 0;
  Pending.reset();
  Tell([&](TReport& r) {
    r.Error = std::move(error);
    r.Sounding = false;
    r.Position = Pos;
    r.Cut = TWall::now();
  });
  CloseDevice();  // may hang with the device; the failure is told already
}

void TAlsaDevice::FadeOutNow() {
  if (!Source) return;
  const TWaveFormat& format = Source->Format;
  const std::size_t length = std::min<std::uint64_t>(
      static_cast<std::uint64_t>(std::lround(FadeSeconds * format.SampleRate)),
      format.Frames - Pos);
  std::vector<std::int16_t> fade(length);
  const std::size_t got = ReadSamples(*Source, Pos, fade.data(), length);
  fade.resize(got);
  for (std::size_t i = 0; i < got; ++i)
    fade[i] = static_cast<std::int16_t>(std::lround(fade[i] * FadeGain(i, got)));
  Pos += got;
  Tail.erase(Tail.begin(), Tail.begin() + static_cast<std::ptrdiff_t>(TailAt));
  TailAt = 0;
  Tail.insert(Tail.end(), fade.begin(), fade.end());
  Source.reset();
}

bool TAlsaDevice::Recover(snd_pcm_sframes_t err) {
  const int result = DeviceCall([&] { return snd_pcm_recover(Pcm, static_cast<int>(err), 1); });
  if (result < 0) {
    Fail(DeviceError("playing stopped", result));
    return false;
  }
  Started = false;
  return true;
}

void TAlsaDevice::Schedule(TWall::time_point nextAt) {
  if (!Pending) return;
  Pending->Placed = true;
  std::uint64_t earliest = Written + TailLeft() + (Source ? Frames(FadeSeconds) : 0);
  if (!Pending->At) {
    Pending->Start = earliest + Frames(LeadInSeconds);
    return;
  }
  if (!Started) earliest += Frames(LeadInSeconds);
  if (Pending->NotBefore) {
    // Released late: what was to sound before the release stays silent.
    const std::int64_t from = static_cast<std::int64_t>(Written) +
                              std::llround(TSeconds(*Pending->NotBefore - nextAt).count() * Rate);
    earliest = std::max<std::int64_t>(static_cast<std::int64_t>(earliest), from);
  }
  const double ahead = TSeconds(*Pending->At - nextAt).count() * Rate;
  const std::int64_t start = static_cast<std::int64_t>(Written) + std::llround(ahead);
  if (start >= static_cast<std::int64_t>(earliest)) {
    Pending->From = Pending->Asked;
    Pending->Start = static_cast<std::uint64_t>(start);
    return;
  }
  // Late: leave out the samples whose moment has gone, so the rest keeps its place. Counted
  // afresh at each look: a device that takes nothing for a while makes the play later.
  Pending->From =
      Pending->Asked + (earliest - static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0)));
  Pending->Start = earliest;
  if (Pending->From >= Pending->Source->Format.Frames) {
    Pending.reset();
    Tell([&](TReport& r) { r.Error = "Sound device " + Name + ": the moment to play had passed"; });
  }
}

std::uint64_t TAlsaDevice::EndFrame() const {
  if (Pending) return Pending->Start + (Pending->Source->Format.Frames - Pending->From);
  if (Source) return Written + TailLeft() + (Source->Format.Frames - Pos);
  if (TailLeft() > 0) return Written + TailLeft();
  return SoundEnds;
}

void TAlsaDevice::Fill(std::size_t count) {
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
      Tell([&](TReport& r) {
        r.Error.clear();
        r.Position = Pos;
      });
      continue;
    }
    std::size_t limit = count - i;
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
        FadeOutNow();
        continue;
      }
      std::uint64_t n = std::min<std::uint64_t>(limit, Source->Format.Frames - Pos);
      if (Pending) n = std::min<std::uint64_t>(n, Pending->Start - Frames(FadeSeconds) - frame);
      const std::size_t got =
          ReadSamples(*Source, Pos, Block.data() + i, static_cast<std::size_t>(n));
      if (got < n) {
        const std::string name = Source->Name;
        Source.reset();
        Tell([&](TReport& r) {
          r.Error = "Wave file " + name + ": ends before its data";
          r.Cut = TWall::now();
        });
      }
      Pos += got;
      i += got;
      SoundEnds = Written + i;
      if (Source && Pos >= Source->Format.Frames) Source.reset();  // the file's end
      Tell([&](TReport& r) { r.Position = Pos; });
      continue;
    }
    i += limit;  // silence
  }
}

void TAlsaDevice::FollowRelease() {
  if (!Pending || !Pending->Held) return;
  std::uint64_t released = 0, withdrawn = 0;
  TWall::time_point from;
  {
    std::lock_guard lock(Mutex);
    released = ReleasedPlay;
    withdrawn = WithdrawnPlay;
    from = ReleasedFrom;
  }
  if (withdrawn == Pending->Play) {
    Pending.reset();
  } else if (released == Pending->Play) {
    Pending->Held = false;
    Pending->NotBefore = from;
  }
}

void TAlsaDevice::Pump() {
  FollowRelease();
  TWall::time_point asked = TWall::now();
  snd_pcm_sframes_t avail = DeviceCall([&] { return snd_pcm_avail_update(Pcm); });
  if (avail < 0) {
    if (!Recover(avail)) return;
    asked = TWall::now();
    avail = DeviceCall([&] { return snd_pcm_avail_update(Pcm); });
    if (avail < 0) {
      Fail(DeviceError("playing stopped", static_cast<int>(avail)));
      return;
    }
  }
  // A device not started yet plays what it holds first: the frames written since it was
  // prepared (or recovered), which its free room tells.
  snd_pcm_sframes_t delay =
      std::max<snd_pcm_sframes_t>(0, static_cast<snd_pcm_sframes_t>(Buffer) - avail);
  if (Started) {
    snd_pcm_sframes_t measured = 0;
    asked = TWall::now();
    if (DeviceCall([&] { return snd_pcm_delay(Pcm, &measured); }) == 0)
      delay = measured;
    else
      delay = static_cast<snd_pcm_sframes_t>(Buffer) - avail;
  }
  const std::uint64_t measuredAt = Written;  // the frame that leaves at nextAt
  const TWall::time_point now = TWall::now();
  const TWall::time_point nextAt =
      now + std::chrono::duration_cast<TWall::duration>(TSeconds(double(delay) / Rate));
  // A measurement the thread was held up in (a busy machine, a sound server slow to answer)
  // belongs to no known moment: it places nothing and says nothing of when the sound leaves,
  // unless such holds go on so long that a looser moment is better than none.
  const bool sure = now - asked <= MeasureLimit || ++UnsureTurns > MaxUnsureTurns;
  if (sure) UnsureTurns = 0;
  if (sure || (Pending && !Pending->Placed)) Schedule(nextAt);

  const auto steadyNow = TSteady::now();
  if (avail > 0) {
    LastProgress = steadyNow;
  } else if (Started && steadyNow - LastProgress > StallLimit) {
    Fail("Sound device " + Name + ": takes no more samples");
    return;
  }
  // No more than a buffer ahead of what is heard: the PulseAudio plugin takes about twice that
  // and then, on a server with no other stream, never asks for more.
  std::size_t room = static_cast<std::size_t>(avail);
  if (Started)
    room = std::min<std::size_t>(room, static_cast<std::size_t>(std::max<snd_pcm_sframes_t>(
                                           0, static_cast<snd_pcm_sframes_t>(Buffer) - delay)));
  while (room > 0) {
    const std::size_t count = std::min(room, BlockFrames);
    Fill(count);
    snd_pcm_sframes_t n = DeviceCall([&] { return snd_pcm_writei(Pcm, Block.data(), count); });
    if (n == -EAGAIN) break;
    if (n < 0) {
      if (!Recover(n)) return;
      n = DeviceCall([&] { return snd_pcm_writei(Pcm, Block.data(), count); });
      if (n < 0) {
        Fail(DeviceError("playing stopped", static_cast<int>(n)));
        return;
      }
    }
    Written += static_cast<std::uint64_t>(n);
    room -= std::min(room, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < count) break;
  }
  if (!Started && Written > 0) {
    const int err = DeviceCall([&] { return snd_pcm_start(Pcm); });
    if (err < 0) {
      Fail(DeviceError("cannot start", err));
      return;
    }
    Started = true;
    LastProgress = TSteady::now();
  }

  const std::uint64_t end = EndFrame();
  const auto soundEnd = nextAt + std::chrono::duration_cast<TWall::duration>(
                                     TSeconds((double(end) - double(measuredAt)) / Rate));
  // The delay was measured before this turn's writes: what has left the device counts from the
  // frames written by then, not from those written since.
  const std::uint64_t played =
      measuredAt - std::min<std::uint64_t>(measuredAt, static_cast<std::uint64_t>(
                                                           std::max<snd_pcm_sframes_t>(delay, 0)));
  const bool sounding = SoundAhead() || played < SoundEnds;
  const bool held = sounding || played < SoundEnds + Frames(ReleaseSeconds);
  std::optional<TAlsaMediaPlayer::TSoundStart> start;
  if (StartFrame && !StartLeft && sure) {
    const auto leaves = nextAt + std::chrono::duration_cast<TWall::duration>(
                                     TSeconds((double(*StartFrame) - double(measuredAt)) / Rate));
    StartLeft = leaves <= now;
    start = TAlsaMediaPlayer::TSoundStart{StartSample, leaves, StartLeft};
  }
  Tell([&](TReport& r) {
    r.Sounding = sounding;
    if ((end > 0 || sounding) && (sure || !r.SoundEnd)) r.SoundEnd = soundEnd;
    if (start) r.Start = start;
  });
  if (!held) CloseDevice();  // idle: the device is free for others until the next play
}

}  // namespace varnel
