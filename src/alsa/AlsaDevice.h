#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "alsa/AlsaMediaPlayer.h"
#include "alsa/WaveSource.h"
#include "sound/SamplePlacement.h"

namespace varnel {

// One ALSA playback device and the thread that owns it: its periods, its delay and the writes.
// Where each sample goes (the fades, where each play starts, when its sound ends) is the sample
// placement's; the thread measures the device for it and writes what it fills. The thread holds
// the object, so a thread left behind in a call that hangs finds it whole when the call returns,
// and then closes the device and ends. The player hands it requests; the wave source gives it
// the samples.
class TAlsaDevice : public std::enable_shared_from_this<TAlsaDevice> {
 public:
  using TWall = std::chrono::system_clock;
  using TSteady = std::chrono::steady_clock;

  // How long an operation waits for the device thread at most (Open, which connects to a sound
  // server, waits longer).
  static constexpr std::chrono::milliseconds CommandLimit{100};
  // How far ahead of what leaves the device its samples are written.
  static constexpr double BufferSeconds = 0.2;
  // How often the thread looks at the device while it plays.
  static constexpr std::chrono::milliseconds PumpInterval{10};
  // Device threads left behind, stuck in a device call; past this many no new one is started.
  static constexpr int MaxAbandoned = 4;
  // How many are left behind now.
  static int LeftBehind();

  struct TRequest {
    enum class TKind { Idle, Check, Play, Quit };
    TKind Kind = TKind::Idle;
    std::shared_ptr<const TWaveSource> Source;
    std::uint64_t From = 0;               // file sample the play begins with
    std::optional<TWall::time_point> At;  // when the first sample is to leave; none: at once
    bool Held = false;                    // its sound waits for a release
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

  explicit TAlsaDevice(std::string name) : Name(name), Placement(std::move(name)) {}

  void Start();

  // Hands `request` over and waits up to `limit` for its first step. False when it did not come
  // in time (the thread goes on with it) or the thread is known to be inside a slow call.
  bool Post(TRequest request, std::chrono::milliseconds limit, TReport& report);

  // The number of the last request handed over.
  std::uint64_t Posted() const;

  TReport Snapshot() const;

  // A device call has run too long: the device (its sound server) hangs.
  bool Hung() const;

  // Since when a device call has been running, by the wall clock; none outside device calls.
  std::optional<TWall::time_point> BusyFrom() const;

  void Abandon();

  // Asks the thread to end once the sound has faded out and waits for that up to `limit`.
  void End(std::chrono::milliseconds limit);

  const std::string& DeviceName() const { return Name; }

  // The held play of request `play` may sound from `from` on, or is dropped unheard.
  void Release(std::uint64_t play, TWall::time_point from);
  void Withdraw(std::uint64_t play);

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
  // What became of a held play, by its request's number.
  std::uint64_t ReleasedPlay = 0;
  TWall::time_point ReleasedFrom{};
  std::uint64_t WithdrawnPlay = 0;
  std::atomic<std::int64_t> BusySince{0};  // steady-clock ticks; 0 outside device calls

  // ---- the thread's own ----
  snd_pcm_t* Pcm = nullptr;
  unsigned Rate = 0;
  snd_pcm_uframes_t Buffer = 0;
  bool Started = false;
  TSteady::time_point LastProgress;
  bool Quitting = false;
  // The plays, fades and silence, frame by frame.
  TSamplePlacement Placement;
  int UnsureTurns = 0;  // turns in a row whose delay measurement was held up

  bool Answered() const { return Current.Generation == Generations && Current.Done; }

  TReport Snapshot(const std::unique_lock<std::mutex>&) const;

  bool SlowerThan(std::chrono::nanoseconds limit) const;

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

  // What the placement has for the report since the last look.
  void TellNews();

  std::string DeviceError(const std::string& what, int err) const;

  void Run();

  void Take(const TRequest& request);

  // The device open and prepared for `rate`; opened (again) when needed.
  bool Ready(unsigned rate, std::string& error);

  // 16-bit mono at the file's own rate. A device that takes the rate as it is gets 0.1 s periods;
  // one that needs ALSA to convert gets periods that convert exactly (ExactPeriod).
  int Configure();

  void CloseDevice();

  // The device failed: the play ends here, and the device is closed so the next play opens it
  // afresh.
  void Fail(std::string error);

  bool Recover(snd_pcm_sframes_t err);

  // A held play released or withdrawn since the last look.
  void FollowRelease();

  // Writes what the device has room for and follows where its sound stands.
  void Pump();
};

}  // namespace varnel
