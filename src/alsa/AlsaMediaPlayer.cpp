#include "alsa/AlsaMediaPlayer.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "alsa/AlsaMessages.h"
#include "playback/WaveHeader.h"

namespace varnel {

namespace {

using namespace std::chrono_literals;
using TWall = std::chrono::system_clock;
using TSteady = std::chrono::steady_clock;
using TSeconds = std::chrono::duration<double>;

// How long an operation waits for the device thread. Open checks the device, which for a sound
// server means connecting to it; that takes longer than the other steps.
constexpr auto CommandLimit = 100ms;
constexpr auto OpenLimit = 2000ms;
// One device call this long: the device (its sound server) hangs.
constexpr auto HangLimit = 2s;
// A running device that takes no sample for this long is taken for dead.
constexpr auto StallLimit = 2s;
// A Play that the device could only begin this late is dropped: the cycle it belonged to is gone.
constexpr auto LateLimit = 1s;
// How long the player's end waits for a fade-out to sound before it leaves the thread to it.
constexpr auto EndLimit = 400ms;
constexpr auto PumpInterval = 10ms;

constexpr double BufferSeconds = 0.2;
// Silence before the first sample of every play: a stream loses its first milliseconds while
// the sound server starts it.
constexpr double LeadInSeconds = 0.04;
// The device is let go this long after the last sound has left it: the sound server's own
// estimate of that moment may be a little early.
constexpr double ReleaseSeconds = 0.15;
// Stop, Rewind and a play that cuts another fade the sound out over this long (raised cosine).
constexpr double FadeSeconds = 0.008;

// Device threads left behind, stuck in a device call; past this many no new one is started.
constexpr int MaxAbandoned = 4;
std::atomic<int> AbandonedThreads{0};

constexpr std::size_t HeadBytes = 65536;
constexpr std::size_t BlockFrames = 4096;

std::string SystemError(int err) { return std::strerror(err); }

// An open wave file, shared by the player and the device thread that reads it.
struct TWaveSource {
  int Fd = -1;
  TWaveFormat Format;
  std::string Name;
  dev_t Device = 0;
  ino_t Inode = 0;

  TWaveSource() = default;
  TWaveSource(const TWaveSource&) = delete;
  TWaveSource& operator=(const TWaveSource&) = delete;
  ~TWaveSource() {
    if (Fd >= 0) ::close(Fd);
  }
};

// The format of the wave file behind `fd`, or the reason it cannot be played.
std::optional<TWaveFormat> ReadFormat(int fd, std::string& reason) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    reason = SystemError(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> head(HeadBytes);
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got < 0) {
    reason = SystemError(errno);
    return std::nullopt;
  }
  head.resize(static_cast<std::size_t>(got));
  return ParseWaveHeader(head, static_cast<std::uint64_t>(info.st_size), reason);
}

std::shared_ptr<TWaveSource> OpenWave(const std::string& name, std::string& error) {
  auto source = std::make_shared<TWaveSource>();
  source->Name = name;
  source->Fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (source->Fd < 0) {
    error = "Cannot open wave file " + name + ": " + SystemError(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(source->Fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    error = "Cannot read wave file " + name + ": " +
            SystemError(S_ISDIR(info.st_mode) ? EISDIR : errno);
    return nullptr;
  }
  source->Device = info.st_dev;
  source->Inode = info.st_ino;
  std::string reason;
  const auto format = ReadFormat(source->Fd, reason);
  if (!format) {
    error = "Wave file " + name + ": " + reason;
    return nullptr;
  }
  source->Format = *format;
  return source;
}

// What happened to the file since it was opened, or nothing: the file under its name must still
// be the one opened, with the samples it had.
std::string ChangeOf(const TWaveSource& source) {
  struct stat now {};
  if (::stat(source.Name.c_str(), &now) != 0) return "gone since it was opened";
  if (now.st_dev != source.Device || now.st_ino != source.Inode)
    return "replaced since it was opened";
  std::string reason;
  const auto format = ReadFormat(source.Fd, reason);
  if (!format) return "changed since it was opened (" + reason + ")";
  if (format->Frames < source.Format.Frames) return "cut short since it was opened";
  if (format->SampleRate != source.Format.SampleRate ||
      format->DataOffset != source.Format.DataOffset || format->Frames != source.Format.Frames)
    return "changed since it was opened";
  return {};
}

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

struct TRequest {
  enum class TKind { Idle, Check, Play, Quit };
  TKind Kind = TKind::Idle;
  std::shared_ptr<const TWaveSource> Source;
  std::uint64_t From = 0;               // file sample the play begins with
  std::optional<TWall::time_point> At;  // when the first sample is to leave; none: at once
  TSteady::time_point Made = TSteady::now();
  std::uint64_t Generation = 0;
};

// What the device thread tells the operations.
struct TReport {
  std::uint64_t Generation = 0;  // the last request taken
  bool Done = false;             // its first step is over and Ok says how it went
  // The last request handed over is taken and Done: until then the rest is the thread's view
  // from before that request (on a busy machine the thread may take it a while later).
  bool Answered = false;
  bool Ok = true;
  std::string Error;
  bool Sounding = false;  // sound queued, playing or about to play
  std::uint64_t Position = 0;
  std::optional<TWall::time_point> SoundEnd;
  // Where the last play's sound began on the device, once its first sample is written.
  std::optional<TAlsaMediaPlayer::TSoundStart> Start;
  // When the last play stopped short of its end: the device failed, or the file ended early.
  std::optional<TWall::time_point> Cut;
};

// One ALSA playback device and the thread that owns it. The thread holds the object, so a
// thread left behind in a call that hangs finds it whole when the call returns, and then closes
// the device and ends.
class TDevice : public std::enable_shared_from_this<TDevice> {
 public:
  explicit TDevice(std::string name) : Name(std::move(name)) {}

  void Start() {
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
  }

  // Hands `request` over and waits up to `limit` for its first step. False when it did not come
  // in time (the thread goes on with it) or the thread is known to be inside a slow call.
  bool Post(TRequest request, std::chrono::milliseconds limit, TReport& report) {
    std::unique_lock lock(Mutex);
    request.Generation = ++Generations;
    Request = std::move(request);
    Wake.notify_all();
    if (!SlowerThan(CommandLimit)) Reported.wait_for(lock, limit, [&] { return Answered(); });
    report = Snapshot(lock);
    return report.Answered;
  }

  // The number of the last request handed over.
  std::uint64_t Posted() const {
    std::lock_guard lock(Mutex);
    return Generations;
  }

  TReport Snapshot() const {
    std::unique_lock lock(Mutex);
    return Snapshot(lock);
  }

  bool Hung() const { return SlowerThan(HangLimit); }

  // Since when a device call has been running, by the wall clock; none outside device calls.
  std::optional<TWall::time_point> BusyFrom() const {
    const std::int64_t since = BusySince;
    if (since == 0) return std::nullopt;
    return TWall::now() - std::chrono::duration_cast<TWall::duration>(
                              TSteady::now() - TSteady::time_point(TSteady::duration(since)));
  }

  void Abandon() {
    std::lock_guard lock(Mutex);
    if (Abandoned) return;
    Abandoned = true;
    ++AbandonedThreads;
    Wake.notify_all();
  }

  // Asks the thread to end once the sound has faded out and waits for that up to `limit`.
  void End(std::chrono::milliseconds limit) {
    TReport report;
    TRequest quit;
    quit.Kind = TRequest::TKind::Quit;
    Post(std::move(quit), 0ms, report);
    std::unique_lock lock(Mutex);
    Reported.wait_for(lock, limit, [this] { return Ended; });
  }

  const std::string& DeviceName() const { return Name; }

 private:
  // ---- shared with the operations (under Mutex) ----
  std::string Name;
  mutable std::mutex Mutex;
  std::condition_variable Wake, Reported;
  TRequest Request;
  std::uint64_t Generations = 0;
  TReport Current;
  bool Abandoned = false;
  bool Ended = false;
  std::atomic<std::int64_t> BusySince{0};  // steady-clock ticks; 0 outside device calls

  // ---- the thread's own ----
  snd_pcm_t* Pcm = nullptr;
  unsigned Rate = 0;
  snd_pcm_uframes_t Buffer = 0;
  bool Started = false;
  std::uint64_t Written = 0;    // frames written since the device was prepared
  std::uint64_t SoundEnds = 0;  // device frame just after the last sound frame written
  TSteady::time_point LastProgress;
  bool Quitting = false;
  // The play being written: the file from Pos on.
  std::shared_ptr<const TWaveSource> Source;
  std::uint64_t Pos = 0;
  // A fade-out still to be written, after the play it ends was cut.
  std::vector<std::int16_t> Tail;
  std::size_t TailAt = 0;
  // A play waiting for its first frame.
  struct TPending {
    std::shared_ptr<const TWaveSource> Source;
    std::uint64_t Asked = 0;  // file sample the play was asked to begin with
    std::uint64_t From = 0;   // and the one it begins with, past the samples whose moment has gone
    std::optional<TWall::time_point> At;
    TSteady::time_point Made;
    std::uint64_t Start = 0;  // device frame of its first sample
  };
  std::optional<TPending> Pending;
  // The device frame and file sample the last play's sound began with; its moment is followed
  // from each measurement of the device's delay until it has left.
  std::optional<std::uint64_t> StartFrame;
  std::uint64_t StartSample = 0;
  bool StartLeft = false;
  std::vector<std::int16_t> Block;

  bool Answered() const { return Current.Generation == Generations && Current.Done; }

  TReport Snapshot(const std::unique_lock<std::mutex>&) const {
    TReport report = Current;
    report.Answered = Answered();
    return report;
  }

  bool SlowerThan(std::chrono::nanoseconds limit) const {
    const std::int64_t since = BusySince;
    return since != 0 && TSteady::now().time_since_epoch().count() - since > limit.count();
  }

  template <typename TCall>
  auto DeviceCall(TCall call) {
    BusySince = TSteady::now().time_since_epoch().count();
    auto result = call();
    BusySince = 0;
    return result;
  }

  template <typename TChange>
  void Tell(TChange change) {
    std::lock_guard lock(Mutex);
    change(Current);
    Reported.notify_all();
  }

  std::string DeviceError(const std::string& what, int err) const {
    return "Sound device " + Name + ": " + what + " (" + snd_strerror(err) + ")";
  }

  std::size_t Frames(double seconds) const {
    return static_cast<std::size_t>(std::lround(seconds * Rate));
  }
  std::size_t TailLeft() const { return Tail.size() - TailAt; }
  bool SoundAhead() const { return Source || TailLeft() > 0 || Pending; }

  void Run() {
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

  void Take(const TRequest& request) {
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
              TPending{request.Source, request.From, request.From, request.At, request.Made, 0};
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

  // The device open and prepared for `rate`; opened (again) when needed.
  bool Ready(unsigned rate, std::string& error) {
    if (Pcm && Rate == rate) return true;
    if (Pcm) {
      Source.reset();
      Tail.clear();
      TailAt = 0;
      CloseDevice();
    }
    SilenceAlsaMessages();
    snd_pcm_t* pcm = nullptr;
    int err = DeviceCall([&] {
      return snd_pcm_open(&pcm, Name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    });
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

  // 16-bit mono at the file's own rate. A device that takes the rate as it is gets 0.1 s periods;
  // one that needs ALSA to convert gets periods that convert exactly (ExactPeriod).
  int Configure() {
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

  void CloseDevice() {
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

  // The device failed: the play ends here, and the device is closed so the next play opens it
  // afresh.
  void Fail(std::string error) {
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

  // The play being written ends with a fade over the next few milliseconds of its samples.
  void FadeOutNow() {
    if (!Source) return;
    const TWaveFormat& format = Source->Format;
    const std::size_t length = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::lround(FadeSeconds * format.SampleRate)),
        format.Frames - Pos);
    std::vector<std::int16_t> fade(length);
    const std::size_t got = Read(*Source, Pos, fade.data(), length);
    fade.resize(got);
    for (std::size_t i = 0; i < got; ++i)
      fade[i] = static_cast<std::int16_t>(std::lround(fade[i] * FadeGain(i, got)));
    Pos += got;
    Tail.erase(Tail.begin(), Tail.begin() + static_cast<std::ptrdiff_t>(TailAt));
    TailAt = 0;
    Tail.insert(Tail.end(), fade.begin(), fade.end());
    Source.reset();
  }

  // Samples of the file from `from`; fewer than asked when the file ends early or fails.
  static std::size_t Read(const TWaveSource& source, std::uint64_t from, std::int16_t* into,
                          std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got =
          ::pread(source.Fd, reinterpret_cast<char*>(into + done), (count - done) * 2,
                  static_cast<off_t>(source.Format.DataOffset + (from + done) * 2));
      if (got <= 0) break;
      done += static_cast<std::size_t>(got) / 2;
    }
    // The file holds little-endian samples, as does every machine this runs on.
    return done;
  }

  bool Recover(snd_pcm_sframes_t err) {
    const int result = DeviceCall([&] { return snd_pcm_recover(Pcm, static_cast<int>(err), 1); });
    if (result < 0) {
      Fail(DeviceError("playing stopped", result));
      return false;
    }
    Started = false;
    return true;
  }

  // Where the pending play starts, from the clock: `nextAt` is when the frame written next
  // leaves the device.
  void Schedule(TWall::time_point nextAt) {
    if (!Pending) return;
    std::uint64_t earliest = Written + TailLeft() + (Source ? Frames(FadeSeconds) : 0);
    if (!Pending->At) {
      Pending->Start = earliest + Frames(LeadInSeconds);
      return;
    }
    if (!Started) earliest += Frames(LeadInSeconds);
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
      Tell([&](TReport& r) {
        r.Error = "Sound device " + Name + ": the moment to play had passed";
      });
    }
  }

  // The device frame where the sound ends as things stand.
  std::uint64_t EndFrame() const {
    if (Pending) return Pending->Start + (Pending->Source->Format.Frames - Pending->From);
    if (Source) return Written + TailLeft() + (Source->Format.Frames - Pos);
    if (TailLeft() > 0) return Written + TailLeft();
    return SoundEnds;
  }

  // Fills `count` frames of Block: the play, fades, silence and the pending play's start.
  void Fill(std::size_t count) {
    Block.assign(count, 0);
    std::size_t i = 0;
    while (i < count) {
      const std::uint64_t frame = Written + i;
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
        const std::size_t got = Read(*Source, Pos, Block.data() + i, static_cast<std::size_t>(n));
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

  // Writes what the device has room for and follows where its sound stands.
  void Pump() {
    snd_pcm_sframes_t avail = DeviceCall([&] { return snd_pcm_avail_update(Pcm); });
    if (avail < 0) {
      if (!Recover(avail)) return;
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
      if (DeviceCall([&] { return snd_pcm_delay(Pcm, &measured); }) == 0)
        delay = measured;
      else
        delay = static_cast<snd_pcm_sframes_t>(Buffer) - avail;
    }
    const std::uint64_t measuredAt = Written;  // the frame that leaves at nextAt
    const TWall::time_point now = TWall::now();
    const TWall::time_point nextAt =
        now + std::chrono::duration_cast<TWall::duration>(TSeconds(double(delay) / Rate));
    Schedule(nextAt);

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
    const std::uint64_t played =
        Written - std::min<std::uint64_t>(
                      Written, static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0)));
    const bool sounding = SoundAhead() || played < SoundEnds;
    const bool held = sounding || played < SoundEnds + Frames(ReleaseSeconds);
    std::optional<TAlsaMediaPlayer::TSoundStart> start;
    if (StartFrame && !StartLeft) {
      const auto leaves = nextAt + std::chrono::duration_cast<TWall::duration>(
                                       TSeconds((double(*StartFrame) - double(measuredAt)) / Rate));
      StartLeft = leaves <= now;
      start = TAlsaMediaPlayer::TSoundStart{StartSample, leaves, StartLeft};
    }
    Tell([&](TReport& r) {
      r.Sounding = sounding;
      if (end > 0 || sounding) r.SoundEnd = soundEnd;
      if (start) r.Start = start;
    });
    if (!held) CloseDevice();  // idle: the device is free for others until the next play
  }
};

}  // namespace

struct TAlsaMediaPlayer::TImpl {
  std::string DeviceName;
  std::string FileName;
  mutable std::mutex Mutex;  // one operation at a time
  std::shared_ptr<const TWaveSource> Source;
  std::uint64_t Position = 0;     // while no play is handed over
  bool PlayHandedOver = false;    // the last request the device thread got is a play
  std::uint64_t PlayRequest = 0;  // that request's number on the device thread
  std::shared_ptr<TDevice> Device;
  std::string OwnError;  // a failure found here, before the device thread had a part

  // The device thread, a fresh one when the last hangs; none when too many hang already.
  TDevice* Thread() {
    if (Device && Device->Hung()) {
      Device->Abandon();
      Device.reset();
    }
    if (!Device && AbandonedThreads < MaxAbandoned) {
      Device = std::make_shared<TDevice>(DeviceName);
      Device->Start();
    }
    return Device.get();
  }

  std::string NoAnswer() const { return "Sound device " + DeviceName + ": does not answer"; }

  // Ends a play handed over (the sound fades out) and keeps where it got to.
  void EndPlay() {
    if (!PlayHandedOver) return;
    PlayHandedOver = false;
    if (!Device) return;
    if (Device->Hung()) {
      // It comes back when it comes back; until then it holds nothing of ours.
      Device->Abandon();
      Device.reset();
      return;
    }
    TReport report;
    Device->Post(TRequest{}, CommandLimit, report);
    Position = report.Position;
  }

  bool HandOverPlay(std::uint64_t from, std::optional<TWall::time_point> at) {
    if (!Source) {
      OwnError = "No wave file open to play";
      return false;
    }
    if (const std::string change = ChangeOf(*Source); !change.empty()) {
      OwnError = "Wave file " + Source->Name + ": " + change;
      return false;
    }
    OwnError.clear();
    TDevice* device = Thread();
    if (!device) {
      OwnError = NoAnswer();
      return false;
    }
    TRequest request;
    request.Kind = TRequest::TKind::Play;
    request.Source = Source;
    request.From = from;
    request.At = at;
    PlayHandedOver = true;
    Position = from;  // until the device thread tells where the play has got
    TReport report;
    const bool answered = device->Post(std::move(request), CommandLimit, report);
    PlayRequest = device->Posted();
    // A device that has not answered yet may still play: the outcome shows in LastError.
    if (!answered) return true;
    return report.Ok;
  }

  // The device thread's view, when it has one.
  std::optional<TReport> Report() const {
    if (!Device) return std::nullopt;
    return Device->Snapshot();
  }
};

TAlsaMediaPlayer::TAlsaMediaPlayer(std::string device) : Impl(std::make_unique<TImpl>()) {
  Impl->DeviceName = std::move(device);
}

TAlsaMediaPlayer::~TAlsaMediaPlayer() {
  std::lock_guard lock(Impl->Mutex);
  Impl->Source.reset();
  if (Impl->Device && !Impl->Device->Hung()) {
    Impl->Device->End(EndLimit);
  } else if (Impl->Device) {
    Impl->Device->Abandon();
  }
}

void TAlsaMediaPlayer::SetFileName(const std::string& fileName) {
  std::lock_guard lock(Impl->Mutex);
  Impl->FileName = fileName;
}

void TAlsaMediaPlayer::SetDevice(const std::string& device) {
  std::lock_guard lock(Impl->Mutex);
  TImpl& p = *Impl;
  if (device == p.DeviceName) return;
  p.EndPlay();
  // The next operation starts a device thread on the new device.
  if (p.Device && !p.Device->Hung()) {
    p.Device->End(EndLimit);
  } else if (p.Device) {
    p.Device->Abandon();
  }
  p.Device.reset();
  p.DeviceName = device;
}

bool TAlsaMediaPlayer::Open(std::string& error) {
  std::lock_guard lock(Impl->Mutex);
  TImpl& p = *Impl;
  p.EndPlay();
  p.Source.reset();
  p.Position = 0;
  auto source = OpenWave(p.FileName, error);
  if (!source) return false;
  TDevice* device = p.Thread();
  if (!device) {
    error = p.NoAnswer();
    return false;
  }
  TRequest check;
  check.Kind = TRequest::TKind::Check;
  check.Source = source;
  TReport report;
  // While a thread left behind is still caught in the server, a fresh one connecting to it is
  // caught too: Open then waits no longer than the other operations.
  const auto limit = AbandonedThreads > 0 ? CommandLimit : OpenLimit;
  if (!device->Post(std::move(check), limit, report)) {
    error = p.NoAnswer();
    return false;
  }
  if (!report.Ok) {
    error = report.Error;
    return false;
  }
  p.Source = std::move(source);
  p.OwnError.clear();
  return true;
}

void TAlsaMediaPlayer::Close() {
  std::lock_guard lock(Impl->Mutex);
  Impl->EndPlay();
  Impl->Source.reset();
  Impl->Position = 0;
}

bool TAlsaMediaPlayer::Play() {
  std::lock_guard lock(Impl->Mutex);
  TImpl& p = *Impl;
  if (p.PlayHandedOver) {
    const auto report = p.Report();
    if (report && (report->Sounding || !report->Answered)) return true;  // still playing
    p.PlayHandedOver = false;
    if (report) p.Position = report->Position;
  }
  if (p.Source && p.Position >= p.Source->Format.Frames) p.Position = 0;
  if (p.Source && p.Source->Format.Frames == 0) return true;
  return p.HandOverPlay(p.Position, std::nullopt);
}

bool TAlsaMediaPlayer::PlayAt(TWallClock::time_point firstSample) {
  std::lock_guard lock(Impl->Mutex);
  TImpl& p = *Impl;
  p.PlayHandedOver = false;  // the play in progress gives way at that moment
  p.Position = 0;
  if (p.Source && p.Source->Format.Frames == 0) return true;
  return p.HandOverPlay(0, firstSample);
}

bool TAlsaMediaPlayer::Stop() {
  std::lock_guard lock(Impl->Mutex);
  Impl->EndPlay();
  return Impl->Source != nullptr;
}

bool TAlsaMediaPlayer::Rewind() {
  std::lock_guard lock(Impl->Mutex);
  Impl->EndPlay();
  Impl->Position = 0;
  return Impl->Source != nullptr;
}

bool TAlsaMediaPlayer::IsOpen() const {
  std::lock_guard lock(Impl->Mutex);
  return Impl->Source != nullptr;
}

bool TAlsaMediaPlayer::IsPlaying() const {
  std::lock_guard lock(Impl->Mutex);
  const auto report = Impl->Report();
  if (!report) return false;
  return report->Sounding || (Impl->PlayHandedOver && !report->Answered);
}

std::optional<IMediaPlayer::TWallClock::time_point> TAlsaMediaPlayer::SoundEnd() const {
  std::lock_guard lock(Impl->Mutex);
  const auto report = Impl->Report();
  // The end of the sound before is no end of a play the device thread has yet to take.
  if (!report || (Impl->PlayHandedOver && !report->Answered)) return std::nullopt;
  return report->SoundEnd;
}

std::string TAlsaMediaPlayer::LastError() const {
  std::lock_guard lock(Impl->Mutex);
  const TImpl& p = *Impl;
  if (!p.OwnError.empty()) return p.OwnError;
  if (!p.Device) return AbandonedThreads >= MaxAbandoned ? p.NoAnswer() : std::string();
  if (p.Device->Hung()) return p.NoAnswer();
  return p.Device->Snapshot().Error;
}

std::uint64_t TAlsaMediaPlayer::Position() const {
  std::lock_guard lock(Impl->Mutex);
  const TImpl& p = *Impl;
  if (p.PlayHandedOver) {
    const auto report = p.Report();
    if (report && report->Answered) return report->Position;
  }
  return p.Position;
}

std::optional<TAlsaMediaPlayer::TSoundStart> TAlsaMediaPlayer::SoundStart() const {
  std::lock_guard lock(Impl->Mutex);
  const TImpl& p = *Impl;
  if (!p.PlayHandedOver) return std::nullopt;
  const auto report = p.Report();
  if (!report || report->Generation != p.PlayRequest) return std::nullopt;
  return report->Start;
}

std::optional<TAlsaMediaPlayer::TSoundCut> TAlsaMediaPlayer::SoundCut() const {
  std::lock_guard lock(Impl->Mutex);
  const TImpl& p = *Impl;
  if (!p.PlayHandedOver || !p.Device) return std::nullopt;
  // A device caught in a call since the sound began: cut where the call began.
  if (p.Device->Hung()) {
    const auto from = p.Device->BusyFrom();
    return TSoundCut{from.value_or(TWallClock::now()), p.NoAnswer()};
  }
  const TReport report = p.Device->Snapshot();
  if (report.Generation != p.PlayRequest || !report.Cut || !report.Start || report.Error.empty())
    return std::nullopt;
  return TSoundCut{*report.Cut, report.Error};
}

}  // namespace varnel
