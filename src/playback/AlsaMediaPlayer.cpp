/*
 * Plays a wave file by streaming its samples to an ALSA device on a worker thread. Operations take
 * one mutex in turn, and those that change the file, the position or the device first stop and
 * join the worker, which is why it can use them without a lock. While a worker exists the position
 * lives in an atomic that it updates; joining it copies the value back. A failed device is only
 * marked by the worker and is closed by a later operation, so the next Play can open it afresh.
 */
#include "playback/AlsaMediaPlayer.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "playback/AlsaMessages.h"
#include "playback/WaveHeader.h"

namespace varnel {

namespace {

constexpr unsigned DeviceLatencyUs = 200000;
constexpr int WaitMs = 20;  // how long the playing thread sleeps before it looks for a Stop
// A device that takes no sample for this long is taken for dead (a hung sound server).
constexpr auto StallLimit = std::chrono::seconds(3);
constexpr std::size_t HeadBytes = 65536;

}  // namespace

struct AlsaMediaPlayer::TImpl {
  std::string Device;
  std::string FileName;
  std::string OpenName;  // the file that is open
  // One operation at a time; the playing thread never takes it.
  mutable std::mutex OpMutex;

  int Fd = -1;
  TWaveFormat Format;
  std::uint64_t Position = 0;  // samples; kept here while no thread plays

  snd_pcm_t* Pcm = nullptr;
  std::uint32_t PcmRate = 0;
  std::atomic<bool> PcmFailed{false};

  std::thread Worker;
  std::atomic<bool> StopRequested{false};
  std::atomic<bool> Playing{false};
  std::atomic<std::uint64_t> PlayPosition{0};

  // Separate from OpMutex because Stop holds that one while it joins the worker; a worker that
  // needed it to report an error would deadlock.
  mutable std::mutex ErrorMutex;
  std::string Error;

  void SetError(std::string text) {
    std::lock_guard lock(ErrorMutex);
    Error = std::move(text);
  }

  std::string DeviceError(const std::string& what, int err) const {
    return "Sound device " + Device + ": " + what + " (" + snd_strerror(err) + ")";
  }

  // Needs OpMutex held. A worker that reached the end by itself is still joinable, so it is
  // collected here too and its final position is kept.
  void EndPlaying() {
    if (!Worker.joinable()) return;
    StopRequested = true;
    Worker.join();
    Position = PlayPosition;
  }

  void CloseDevice() {
    if (Pcm) snd_pcm_close(Pcm);
    Pcm = nullptr;
    PcmRate = 0;
    PcmFailed = false;
  }

  void CloseFile() {
    // The worker reads from Fd and writes to Pcm, so it must be gone before either is closed.
    EndPlaying();
    CloseDevice();
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    Format = {};
    Position = 0;
  }

  bool OpenDevice() {
    SilenceAlsaMessages();
    // Non-blocking, so that a full device returns -EAGAIN and the worker gets back to look at
    // StopRequested.
    int err = snd_pcm_open(&Pcm, Device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
      Pcm = nullptr;
      SetError(DeviceError("cannot open", err));
      return false;
    }
    err = snd_pcm_set_params(Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                             Format.SampleRate, 1, DeviceLatencyUs);
    if (err < 0) {
      SetError(DeviceError(
          "cannot play 16-bit mono at " + std::to_string(Format.SampleRate) + " Hz", err));
      CloseDevice();
      return false;
    }
    PcmRate = Format.SampleRate;
    return true;
  }

  // The device ready to take samples from the start. A connection that went stale while idle
  // (the sound server restarted) is dropped and opened afresh once.
  bool PrepareDevice() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (PcmFailed || (Pcm && PcmRate != Format.SampleRate)) CloseDevice();
      if (!Pcm && !OpenDevice()) return false;
      const int err = snd_pcm_prepare(Pcm);
      if (err == 0) return true;
      SetError(DeviceError("cannot start", err));
      // Makes the second pass close this handle and open a new one; a failed open is not tried
      // again.
      PcmFailed = true;
    }
    return false;
  }

  void Fail(std::string text) {
    SetError(std::move(text));
    PcmFailed = true;
  }

  // The playing thread: hands the samples from `from` on to the device, lets them sound out
  // and leaves the device stopped, with PlayPosition where the sound got to. It touches nothing
  // the operations change while it runs; they end it first.
  void Stream(std::uint64_t from, const std::string& fileName) {
    const std::uint64_t end = Format.Frames;
    // A twentieth of a second per read: 551 samples at 11025 Hz, or 1102 bytes.
    const std::size_t chunk = std::clamp<std::size_t>(Format.SampleRate / 20, 64, 8192);
    std::vector<std::uint8_t> buffer(chunk * 2);
    std::uint64_t handed = from;  // samples given to the device
    std::size_t have = 0, done = 0;
    bool failed = false;
    auto lastProgress = std::chrono::steady_clock::now();

    while (!StopRequested) {
      // The buffer is refilled only when the device has taken all of it, so `handed` is also the
      // file position of the next sample to read.
      if (done == have) {
        if (handed >= end) break;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end - handed));
        const ssize_t got = ::pread(Fd, buffer.data(), want * 2,
                                    static_cast<off_t>(Format.DataOffset + handed * 2));
        // Fewer than two bytes make no sample. A longer odd read is cut to whole samples, and the
        // next read starts again at the split one.
        if (got < 2) {
          SetError("Wave file " + fileName + ": " +
                   (got < 0 ? std::strerror(errno) : "ends before its data"));
          failed = true;
          break;
        }
        have = static_cast<std::size_t>(got) / 2;
        done = 0;
      }
      snd_pcm_sframes_t n = snd_pcm_writei(Pcm, buffer.data() + done * 2, have - done);
      if (n == -EAGAIN) {
        if (std::chrono::steady_clock::now() - lastProgress > StallLimit) {
          Fail("Sound device " + Device + ": takes no more samples");
          failed = true;
          break;
        }
        // Zero means the wait timed out and a positive value that the device is ready; both go
        // back to the loop, where a Stop is seen. A negative value goes to recovery below.
        const int w = snd_pcm_wait(Pcm, WaitMs);
        if (w >= 0) continue;
        n = w;
      }
      if (n < 0) {
        // An underrun or a suspend is recovered; anything else means the device is gone.
        if (const int err = snd_pcm_recover(Pcm, static_cast<int>(n), 1); err < 0) {
          Fail(DeviceError("playing stopped", err));
          failed = true;
          break;
        }
        continue;
      }
      // The device may take only part of the buffer; the rest is offered on the next pass.
      done += static_cast<std::size_t>(n);
      handed += static_cast<std::uint64_t>(n);
      PlayPosition = handed;
      lastProgress = std::chrono::steady_clock::now();
    }

    std::uint64_t heard = handed;
    if (!PcmFailed) {
      // A file shorter than the start threshold has not started the device yet.
      if (!failed && !StopRequested && snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(Pcm);
      // Waits for the queued samples to sound, since dropping them at once would cut off the end
      // of the file.
      while (!failed) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_state(Pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(Pcm, &delay) < 0 ||
            delay <= 0)
          break;
        if (StopRequested) {
          // Samples still queued were not heard: with 20000 handed and a delay of 2205 the
          // position is 17795. It never falls before `from`, where this run began.
          heard =
              handed - std::min<std::uint64_t>(static_cast<std::uint64_t>(delay), handed - from);
          break;
        }
        const auto sleepMs = std::clamp<long>(static_cast<long>(delay * 1000 / PcmRate), 1, WaitMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
      }
      snd_pcm_drop(Pcm);
    }
    // Stored before Playing is cleared, so whoever sees playing ended also finds the final
    // position.
    PlayPosition = heard;
    Playing = false;
  }
};

AlsaMediaPlayer::AlsaMediaPlayer(std::string device) : Impl(std::make_unique<TImpl>()) {
  Impl->Device = std::move(device);
}

// Joins the worker before Impl goes; destroying a joinable std::thread would end the program.
AlsaMediaPlayer::~AlsaMediaPlayer() { Close(); }

void AlsaMediaPlayer::SetFileName(const std::string& fileName) {
  std::lock_guard lock(Impl->OpMutex);
  Impl->FileName = fileName;
}

bool AlsaMediaPlayer::Open(std::string& error) {
  std::lock_guard lock(Impl->OpMutex);
  TImpl& p = *Impl;
  // The old file is closed first, so a failed Open leaves the player with none open.
  p.CloseFile();
  const int fd = ::open(p.FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open wave file " + p.FileName + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  std::vector<std::uint8_t> head(HeadBytes);
  const ssize_t got = ::fstat(fd, &info) == 0 ? ::pread(fd, head.data(), head.size(), 0) : -1;
  if (got < 0) {
    error = "Cannot read wave file " + p.FileName + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  head.resize(static_cast<std::size_t>(got));
  std::string reason;
  const auto format = ParseWaveHeader(head, static_cast<std::uint64_t>(info.st_size), reason);
  if (!format) {
    error = "Wave file " + p.FileName + ": " + reason;
    ::close(fd);
    return false;
  }
  // Until here the descriptor is a local one, which each failure above closes itself.
  p.Fd = fd;
  p.OpenName = p.FileName;
  p.Format = *format;
  p.Position = 0;
  return true;
}

void AlsaMediaPlayer::Close() {
  std::lock_guard lock(Impl->OpMutex);
  Impl->CloseFile();
}

bool AlsaMediaPlayer::Play() {
  std::lock_guard lock(Impl->OpMutex);
  TImpl& p = *Impl;
  if (p.Fd < 0) {
    p.SetError("No wave file open to play");
    return false;
  }
  if (p.Playing) return true;
  p.EndPlaying();  // a run that reached the end
  // After a run to the end, Play starts over from the beginning.
  if (p.Position >= p.Format.Frames) p.Position = 0;
  if (p.Format.Frames == 0) return true;
  if (!p.PrepareDevice()) return false;
  p.SetError("");
  // These are set before the thread starts: IsPlaying is true as soon as Play returns, and a very
  // short run cannot have its closing "false" overwritten.
  p.StopRequested = false;
  p.PlayPosition = p.Position;
  p.Playing = true;
  p.Worker = std::thread([&p, from = p.Position, name = p.OpenName] { p.Stream(from, name); });
  return true;
}

bool AlsaMediaPlayer::Stop() {
  std::lock_guard lock(Impl->OpMutex);
  Impl->EndPlaying();
  // Tells whether a file is open, not whether anything was playing.
  return Impl->Fd >= 0;
}

bool AlsaMediaPlayer::Rewind() {
  std::lock_guard lock(Impl->OpMutex);
  Impl->EndPlaying();
  Impl->Position = 0;
  return Impl->Fd >= 0;
}

bool AlsaMediaPlayer::IsOpen() const {
  std::lock_guard lock(Impl->OpMutex);
  return Impl->Fd >= 0;
}

bool AlsaMediaPlayer::IsPlaying() const { return Impl->Playing; }

std::uint64_t AlsaMediaPlayer::Position() const {
  std::lock_guard lock(Impl->OpMutex);
  // Until the worker is joined, even after it has finished, the valid position is its own.
  return Impl->Worker.joinable() ? Impl->PlayPosition.load() : Impl->Position;
}

std::string AlsaMediaPlayer::LastError() const {
  std::lock_guard lock(Impl->ErrorMutex);
  return Impl->Error;
}

}  // namespace varnel
