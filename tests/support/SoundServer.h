#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varnel::test {

// True when the private sound server of the test command runs (PULSE_SERVER and
// XDG_RUNTIME_DIR set and the server answers).
bool SoundServerRunning();

// Runs a shell command and returns what it printed.
std::string Shell(const std::string& command);

// A child process with its output in a file; ended by its own pid.
class TChild {
 public:
  TChild(const std::vector<std::string>& argv, const std::string& outputFile,
         const std::vector<std::string>& extraEnvironment = {});
  ~TChild();
  void End(int signal);
  // Sends a signal and leaves the child running (SIGSTOP, SIGCONT).
  void Signal(int signal) const;
  bool Running() const { return Pid > 0; }

 private:
  pid_t Pid = -1;
};

// Records a sink's monitor as 16-bit mono samples at `rate` from the moment the constructor
// returns until it is destroyed. The server leaves silence out of a recording, so a faint 150 Hz
// hum plays meanwhile to keep the pauses in it at their length.
class TRecorder {
 public:
  TRecorder(const std::string& sink, std::uint32_t rate);
  ~TRecorder();
  // How much is recorded so far, in samples.
  std::size_t Mark() const;
  // Everything recorded after `mark`, once the sound of the last moment has come in too.
  std::vector<std::int16_t> Since(std::size_t mark) const;

 private:
  std::uint32_t Rate;
  std::string HumFile;
  std::string File;
  std::unique_ptr<TChild> Hum;
  std::unique_ptr<TChild> Parec;
};

// When a sink sounds, by the wall clock: its monitor is read in blocks of a few milliseconds,
// each stamped as it comes; a faint hum keeps the stream going, as for TRecorder, so the samples
// count the time from the least delayed block on, and a sample's moment is known to within the
// recorder's own latency.
class TSoundTimes {
 public:
  TSoundTimes(const std::string& sink, std::uint32_t rate = 11025);
  ~TSoundTimes();
  TSoundTimes(const TSoundTimes&) = delete;
  TSoundTimes& operator=(const TSoundTimes&) = delete;

  // A sound: the UTC milliseconds of its first and last loud sample.
  struct TSpan {
    double First;
    double Last;
  };
  // The sounds heard so far; pauses shorter than `gapMs` (the gaps between Morse elements) do
  // not split one.
  std::vector<TSpan> Sounds(double gapMs = 500) const;

 private:
  struct TShared;
  std::shared_ptr<TShared> Shared;
  std::string HumFile;
  std::unique_ptr<TChild> Hum;
};

// A PulseAudio server of the test's own with a null sink "beacon", which it can kill and
// start again on the same socket.
class TPrivateSoundServer {
 public:
  TPrivateSoundServer();
  ~TPrivateSoundServer();
  bool Start();
  void Kill();
  // Makes the server hang as a wedged one does (stopped, not dead), and wakes it again.
  void Pause();
  void Resume();
  const std::string& Address() const { return Server; }

 private:
  std::string Dir;
  std::string Server;
  TChild* Daemon = nullptr;
};

// A 16-bit mono PCM wave file of tones (Hz, 0 for silence) and their lengths in seconds.
struct TTone {
  double Frequency;
  double Seconds;
};
void WriteToneFile(const std::string& path, std::uint32_t rate, const std::vector<TTone>& tones,
                   double amplitude = 8000);

// A run of 10 ms blocks that sound in a recording.
struct TSound {
  double Start;      // seconds into the recording
  double Length;     // seconds
  double Frequency;  // Hz, from the zero crossings
  double Rms;
};
std::vector<TSound> FindSounds(const std::vector<std::int16_t>& samples, std::uint32_t rate);

// Where `sound` begins, in samples of `samples`: the first one from a little before its block
// that reaches half its peak (a tone's, from its RMS). A tone that rises gently is found at the
// same point of its rise wherever it plays, so onsets compare with each other and with the
// onset in the file played. -1 when none does.
double Onset(const std::vector<std::int16_t>& samples, const TSound& sound, std::uint32_t rate);

}  // namespace varnel::test
