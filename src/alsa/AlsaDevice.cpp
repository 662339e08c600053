#include "alsa/AlsaDevice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numeric>
#include <span>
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
// A measurement of the device's delay that took longer than this is not trusted to the
// millisecond; after this many such turns in a row the next is taken all the same.
constexpr auto MeasureLimit = 3ms;
constexpr int MaxUnsureTurns = 20;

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

// A wave file as the placement reads it.
class TWaveSamples final : public ISampleSource {
 public:
  explicit TWaveSamples(std::shared_ptr<const TWaveSource> wave) : Wave(std::move(wave)) {}
  std::uint64_t Frames() const override { return Wave->Format.Frames; }
  std::size_t Read(std::uint64_t from, std::span<std::int16_t> into) const override {
    return ReadSamples(*Wave, from, into.data(), into.size());
  }
  const std::string& Name() const override { return Wave->Name; }

 private:
  std::shared_ptr<const TWaveSource> Wave;
};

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

void TAlsaDevice::TellNews() {
  TSamplePlacement::TNews news = Placement.TakeNews();
  if (!news.Position && !news.Error && !news.Cut) return;
  Tell([&](TReport& r) {
    if (news.Error) r.Error = std::move(*news.Error);
    if (news.Cut) r.Cut = TWall::now();
    if (news.Position) r.Position = *news.Position;
  });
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
  Placement.DropSound();
  Placement.DropPending();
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
      Placement.FadeOut();
      Placement.DropPending();
      if (Pcm && Started) Pump();  // the fade goes out now, and SoundEnd says when it ends
      Tell([&](TReport& r) {
        r.Done = true;
        r.Ok = true;
        r.Position = Placement.Position();
      });
      if (!Started) CloseDevice();  // nothing sounds yet: the device goes at once
      return;
    case TKind::Check: {
      std::string error;
      const bool ok = Ready(request.Source->Format.SampleRate, error);
      if (ok && !Placement.SoundAhead()) CloseDevice();  // checked; held only while playing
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
      Placement.ForgetStart();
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
        if (!Placement.SoundAhead()) CloseDevice();
      }
      if (ok) {
        Placement.Play({std::make_shared<const TWaveSamples>(request.Source), request.From,
                        request.At, request.Generation, request.Held});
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
    Placement.DropSound();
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
  Placement.Prepared(rate);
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
  Placement.ForgetStart();  // its frame counted on the device just closed
}

void TAlsaDevice::Fail(std::string error) {
  Placement.DropSound();
  Placement.DropPending();
  Tell([&](TReport& r) {
    r.Error = std::move(error);
    r.Sounding = false;
    r.Position = Placement.Position();
    r.Cut = TWall::now();
  });
  CloseDevice();  // may hang with the device; the failure is told already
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

void TAlsaDevice::FollowRelease() {
  std::uint64_t released = 0, withdrawn = 0;
  TWall::time_point from;
  {
    std::lock_guard lock(Mutex);
    released = ReleasedPlay;
    withdrawn = WithdrawnPlay;
    from = ReleasedFrom;
  }
  Placement.Withdraw(withdrawn);
  Placement.Release(released, from);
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
  const std::uint64_t measuredAt = Placement.WrittenFrames();  // the frame that leaves at nextAt
  const TWall::time_point now = TWall::now();
  const TWall::time_point nextAt =
      now + std::chrono::duration_cast<TWall::duration>(TSeconds(double(delay) / Rate));
  // A measurement the thread was held up in (a busy machine, a sound server slow to answer)
  // belongs to no known moment: it places nothing and says nothing of when the sound leaves,
  // unless such holds go on so long that a looser moment is better than none.
  const bool sure = now - asked <= MeasureLimit || ++UnsureTurns > MaxUnsureTurns;
  if (sure) UnsureTurns = 0;
  if (sure || Placement.Unplaced()) {
    Placement.Place(nextAt, Started);
    TellNews();
  }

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
    const std::span<const std::int16_t> block = Placement.Fill(count);
    TellNews();
    snd_pcm_sframes_t n = DeviceCall([&] { return snd_pcm_writei(Pcm, block.data(), count); });
    if (n == -EAGAIN) break;
    if (n < 0) {
      if (!Recover(n)) return;
      n = DeviceCall([&] { return snd_pcm_writei(Pcm, block.data(), count); });
      if (n < 0) {
        Fail(DeviceError("playing stopped", static_cast<int>(n)));
        return;
      }
    }
    Placement.Wrote(static_cast<std::uint64_t>(n));
    room -= std::min(room, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < count) break;
  }
  if (!Started && Placement.WrittenFrames() > 0) {
    const int err = DeviceCall([&] { return snd_pcm_start(Pcm); });
    if (err < 0) {
      Fail(DeviceError("cannot start", err));
      return;
    }
    Started = true;
    LastProgress = TSteady::now();
  }

  const TSamplePlacement::TOutlook outlook = Placement.Follow(measuredAt, delay, nextAt, now, sure);
  Tell([&](TReport& r) {
    r.Sounding = outlook.Sounding;
    if (outlook.SoundEnd && (sure || !r.SoundEnd)) r.SoundEnd = outlook.SoundEnd;
    if (outlook.Start)
      r.Start = TAlsaMediaPlayer::TSoundStart{outlook.Start->Sample, outlook.Start->Leaves,
                                              outlook.Start->Left};
  });
  if (!outlook.Held) CloseDevice();  // idle: the device is free for others until the next play
}

}  // namespace varnel
