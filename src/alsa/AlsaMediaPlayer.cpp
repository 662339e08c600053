#include "alsa/AlsaMediaPlayer.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "alsa/AlsaDevice.h"
#include "alsa/WaveSource.h"

namespace varnel {

namespace {

using namespace std::chrono_literals;
using TWall = std::chrono::system_clock;
using TRequest = TAlsaDevice::TRequest;
using TReport = TAlsaDevice::TReport;

// Open checks the device, which for a sound server means connecting to it; that takes longer
// than the other steps.
constexpr auto OpenLimit = 2000ms;
// How early a play at a moment is handed over: the device is opened and runs on silence until
// then, and its delay, measured while it runs, places the first sample on the moment. A second
// lets a sound server that hiccups as a stream begins settle before the first sample.
constexpr auto HandOverAhead = 1000ms;
// How long the player's end waits for a fade-out to sound before it leaves the thread to it.
constexpr auto EndLimit = 400ms;
constexpr auto CommandLimit = TAlsaDevice::CommandLimit;

}  // namespace

struct TAlsaMediaPlayer::TImpl {
  std::string DeviceName;
  std::string FileName;
  mutable std::mutex Mutex;  // one operation at a time
  std::shared_ptr<const TWaveSource> Source;
  std::uint64_t Position = 0;     // while no play is handed over
  bool PlayHandedOver = false;    // the last request the device thread got is a play
  std::uint64_t PlayRequest = 0;  // that request's number on the device thread
  std::shared_ptr<TAlsaDevice> Device;
  std::string OwnError;  // a failure found here, before the device thread had a part

  // The device thread, a fresh one when the last hangs; none when too many hang already.
  TAlsaDevice* Thread() {
    if (Device && Device->Hung()) {
      Device->Abandon();
      Device.reset();
    }
    if (!Device && TAlsaDevice::LeftBehind() < TAlsaDevice::MaxAbandoned) {
      Device = std::make_shared<TAlsaDevice>(DeviceName);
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

  bool HandOverPlay(std::uint64_t from, std::optional<TWall::time_point> at, bool held = false) {
    if (!Source) {
      OwnError = "No wave file open to play";
      return false;
    }
    if (const std::string change = ChangeOf(*Source); !change.empty()) {
      OwnError = "Wave file " + Source->Name + ": " + change;
      return false;
    }
    OwnError.clear();
    TAlsaDevice* device = Thread();
    if (!device) {
      OwnError = NoAnswer();
      return false;
    }
    TRequest request;
    request.Kind = TRequest::TKind::Play;
    request.Source = Source;
    request.From = from;
    request.At = at;
    request.Held = held;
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
  TAlsaDevice* device = p.Thread();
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
  const auto limit = TAlsaDevice::LeftBehind() > 0 ? CommandLimit : OpenLimit;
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

bool TAlsaMediaPlayer::PlayHeldAt(TWallClock::time_point firstSample) {
  std::lock_guard lock(Impl->Mutex);
  TImpl& p = *Impl;
  p.PlayHandedOver = false;
  p.Position = 0;
  if (p.Source && p.Source->Format.Frames == 0) return true;
  return p.HandOverPlay(0, firstSample, true);
}

void TAlsaMediaPlayer::Release(TWallClock::time_point from) {
  std::lock_guard lock(Impl->Mutex);
  if (Impl->PlayHandedOver && Impl->Device) Impl->Device->Release(Impl->PlayRequest, from);
}

void TAlsaMediaPlayer::Withdraw() {
  std::lock_guard lock(Impl->Mutex);
  if (Impl->PlayHandedOver && Impl->Device) Impl->Device->Withdraw(Impl->PlayRequest);
}

std::chrono::milliseconds TAlsaMediaPlayer::HandOver() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(HandOverAhead);
}

std::chrono::milliseconds TAlsaMediaPlayer::ReleaseBefore() const {
  // The device holds a buffer (0.2 s) ahead of what leaves it; a turn of its thread more.
  return std::chrono::milliseconds(std::lround(TAlsaDevice::BufferSeconds * 1000)) +
         5 * TAlsaDevice::PumpInterval;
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
  if (!p.Device)
    return TAlsaDevice::LeftBehind() >= TAlsaDevice::MaxAbandoned ? p.NoAnswer() : std::string();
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
