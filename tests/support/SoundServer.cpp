/*
 * Gives sound tests a PulseAudio server of their own, two ways to record a sink's monitor, and the
 * means to write tones and find them again. TRecorder collects samples in a file, which Mark and
 * Since cut by position and FindSounds and Onset can analyse. TSoundTimes instead reads a pipe on
 * its own thread and places loud samples on the wall clock. Both recorders play a quiet hum into
 * the sink meanwhile, and their destructors end the child processes before removing the files.
 */
#include "support/SoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace varnel::test {

namespace fs = std::filesystem;

// Without both environment variables the answer is false and pactl is not run. The "yes" is
// printed only when pactl succeeds.
bool SoundServerRunning() {
  if (!std::getenv("PULSE_SERVER") || !std::getenv("XDG_RUNTIME_DIR")) return false;
  return Shell("pactl info > /dev/null 2>&1 && echo yes") == "yes\n";
}

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// Starts argv[0], looked up on the PATH, with standard output going to outputFile and standard
// error discarded. The entries of extraEnvironment have the form NAME=value and take the place of
// inherited entries of the same name.
TChild::TChild(const std::vector<std::string>& argv, const std::string& outputFile,
               const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> environment(extraEnvironment);
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // The name keeps its '=', so an extra "HOME=/x" replaces "HOME=/root" but leaves
    // "HOMEPAGE=..." alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : extraEnvironment) replaced |= extra.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&Pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

TChild::~TChild() { End(SIGKILL); }

void TChild::Signal(int signal) const {
  if (Pid > 0) kill(Pid, signal);
}

// Blocks until the child has exited, so the signal must be one that ends it. Pid becomes -1, which
// makes a second End, such as the destructor's, do nothing.
void TChild::End(int signal) {
  if (Pid <= 0) return;
  kill(Pid, signal);
  waitpid(Pid, nullptr, 0);
  Pid = -1;
}

namespace {

// Only builds a name and creates nothing. The process id and the clock's count keep names apart
// between processes and between calls.
std::string TempPath(const std::string& stem) {
  return (fs::temp_directory_path() /
          (stem + "-" + std::to_string(getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
      .string();
}

}  // namespace

namespace {

// Waits until the recording holds `bytes`, or gives up after three seconds.
void WaitForRecording(const std::string& file, std::uintmax_t bytes) {
  for (int i = 0; i < 300; ++i) {
    std::error_code error;
    // On an error file_size returns the largest value, which would pass the comparison, so the
    // error has to be tested as well.
    if (fs::file_size(file, error) >= bytes && !error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TRecorder::TRecorder(const std::string& sink, std::uint32_t rate)
    : Rate(rate), HumFile(TempPath("varnel-hum") + ".wav"), File(TempPath("varnel-rec")) {
  // A 150 Hz hum of 120 seconds with a peak of 100, an RMS of about 71: well below the 500 at
  // which FindSounds calls a block loud.
  WriteToneFile(HumFile, rate, {{150, 120}}, 100);
  // Low latency makes the sink hand its sound to the recording in small steps.
  Hum = std::make_unique<TChild>(
      std::vector<std::string>{"paplay", "--latency-msec=20", "-d", sink, HumFile}, "/dev/null");
  Parec = std::make_unique<TChild>(
      std::vector<std::string>{"parec", "-d", sink + ".monitor", "--format=s16le",
                               "--rate=" + std::to_string(rate), "--channels=1", "--raw",
                               "--latency-msec=20"},
      File);
  WaitForRecording(File, rate / 5);  // a tenth of a second
}

TRecorder::~TRecorder() {
  Parec->End(SIGTERM);
  Hum->End(SIGTERM);
  fs::remove(File);
  fs::remove(HumFile);
}

// A position in samples of two bytes each: a file of 9601 bytes gives 4800, leaving out the
// half-written sample.
std::size_t TRecorder::Mark() const {
  std::error_code error;
  return static_cast<std::size_t>(fs::file_size(File, error) / 2);
}

// The wait counts from the recording's present end, not from the mark, so that sound still on its
// way gets in: at 48000 Hz it asks for 14400 more samples. If the recording stalls, the wait gives
// up and what has arrived is returned.
std::vector<std::int16_t> TRecorder::Since(std::size_t mark) const {
  WaitForRecording(File, (Mark() + Rate * 3 / 10) * 2);  // 0.3 s more
  std::ifstream in(File, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(mark * 2));
  std::vector<std::int16_t> samples;
  std::uint8_t pair[2];
  while (in.read(reinterpret_cast<char*>(pair), 2))
    samples.push_back(static_cast<std::int16_t>(pair[0] | pair[1] << 8));
  return samples;
}

// What the reader thread and Sounds share. Count, Loud and Origin change under the mutex; Rate and
// Pipe are set before the thread starts, so it reads them without a lock.
struct TSoundTimes::TShared {
  std::uint32_t Rate = 0;
  pid_t Pid = -1;
  int Pipe = -1;
  std::thread Reader;
  mutable std::mutex Mutex;
  std::uint64_t Count = 0;          // samples read so far
  std::vector<std::uint64_t> Loud;  // the numbers of the loud samples, in order
  // The wall clock (UTC ms) of sample 0: the earliest that any block's arrival allows. A block
  // that comes late only makes its own estimate later, so the least delayed one stands.
  double Origin = 1e300;

  // The reader thread's loop, which ends when the pipe reports its end or an error. Samples arrive
  // low byte first, and a block may stop in the middle of one, so the odd byte is carried into the
  // next read.
  void Read() {
    bool odd = false;  // a sample split between two reads
    std::uint8_t low = 0;
    for (;;) {
      std::uint8_t bytes[4096];
      const ssize_t n = ::read(Pipe, bytes, sizeof bytes);
      if (n <= 0) return;
      // The time is taken before the lock, so waiting for Sounds to release the mutex does not
      // make the block look later.
      const double now =
          static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count()) /
          1000;
      std::lock_guard lock(Mutex);
      for (ssize_t i = 0; i < n; ++i) {
        if (!odd) {
          low = bytes[i];
          odd = true;
          continue;
        }
        odd = false;
        const auto sample = static_cast<std::int16_t>(low | bytes[i] << 8);
        // The hum's peak of 100 stays far below this limit.
        if (sample > 2000 || sample < -2000) Loud.push_back(Count);
        ++Count;
      }
      // The last whole sample of the block came just now.
      if (Count > 0)
        Origin = std::min(Origin, now - 1000.0 * static_cast<double>(Count - 1) / Rate);
    }
  }
};

TSoundTimes::TSoundTimes(const std::string& sink, std::uint32_t rate)
    : Shared(std::make_shared<TShared>()), HumFile(TempPath("varnel-hum") + ".wav") {
  WriteToneFile(HumFile, rate, {{150, 120}}, 100);
  Hum = std::make_unique<TChild>(
      std::vector<std::string>{"paplay", "--latency-msec=5", "-d", sink, HumFile}, "/dev/null");
  TShared& s = *Shared;
  s.Rate = rate;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const std::vector<std::string> argv{"parec",
                                      "-d",
                                      sink + ".monitor",
                                      "--format=s16le",
                                      "--rate=" + std::to_string(rate),
                                      "--channels=1",
                                      "--raw",
                                      "--latency-msec=5"};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec; the copy made as descriptor 1 is not, so the recorder keeps
  // the write end as its standard output alone.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&s.Pid, args[0], &actions, nullptr, args.data(), environ) != 0) s.Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  // With the parent's write end closed, the recorder's exit is what ends the reader's loop.
  s.Pipe = ends[0];
  s.Reader = std::thread([&s] { s.Read(); });
  // Heard from once the recorder delivers, and trusted once the sink has settled: a null sink
  // woken from idle by a stream this eager reports wild latencies for a second or so, and a
  // stream started meanwhile (the beacon's) starves and starts late.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
}

// The order matters: ending the recorder lets the reader's blocked read return, the join then
// completes, and only after that is the pipe closed.
TSoundTimes::~TSoundTimes() {
  TShared& s = *Shared;
  if (s.Pid > 0) {
    ::kill(s.Pid, SIGTERM);
    ::waitpid(s.Pid, nullptr, 0);
  }
  if (s.Reader.joinable()) s.Reader.join();
  if (s.Pipe >= 0) ::close(s.Pipe);
  Hum->End(SIGTERM);
  fs::remove(HumFile);
}

// Joins loud samples into one span while neighbours are at most gapMs apart. With a gap of 50,
// samples at 1000, 1001 and 1200 ms give the spans 1000 to 1001 and 1200 to 1200. A later call may
// place the same sound slightly earlier, because Origin can still fall.
std::vector<TSoundTimes::TSpan> TSoundTimes::Sounds(double gapMs) const {
  std::lock_guard lock(Shared->Mutex);
  std::vector<TSpan> spans;
  for (const std::uint64_t n : Shared->Loud) {
    const double at = Shared->Origin + 1000.0 * static_cast<double>(n) / Shared->Rate;
    if (spans.empty() || at - spans.back().Last > gapMs)
      spans.push_back({at, at});
    else
      spans.back().Last = at;
  }
  return spans;
}

TPrivateSoundServer::TPrivateSoundServer() : Dir(TempPath("varnel-pulse")) {
  fs::create_directories(Dir);
  // The daemon gets Dir as its XDG_RUNTIME_DIR in Start, and PulseAudio puts its native socket at
  // pulse/native below that.
  Server = "unix:" + Dir + "/pulse/native";
}

TPrivateSoundServer::~TPrivateSoundServer() {
  // The daemon must be gone before its directory is removed.
  Kill();
  fs::remove_all(Dir);
}

// Starts a daemon whose only sink is the null sink "beacon", and which stays up without clients.
// It is ready once pactl gets an answer; the pauses alone allow five seconds for that.
bool TPrivateSoundServer::Start() {
  Kill();
  Daemon =
      new TChild({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n",
                  "--load=module-null-sink sink_name=beacon", "--load=module-native-protocol-unix"},
                 Dir + "/log", {"XDG_RUNTIME_DIR=" + Dir});
  for (int i = 0; i < 100; ++i) {
    if (Shell("PULSE_SERVER=" + Server + " pactl info > /dev/null 2>&1 && echo yes") == "yes\n")
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void TPrivateSoundServer::Pause() {
  if (Daemon) Daemon->Signal(SIGSTOP);
}

void TPrivateSoundServer::Resume() {
  if (Daemon) Daemon->Signal(SIGCONT);
}

void TPrivateSoundServer::Kill() {
  // TChild's destructor sends SIGKILL, which also ends a paused daemon, and waits for it.
  delete Daemon;
  Daemon = nullptr;
}

// Writes a mono 16-bit PCM wave file with the tones one after another. A frequency of 0 gives
// silence, and each tone starts at phase zero.
void WriteToneFile(const std::string& path, std::uint32_t rate, const std::vector<TTone>& tones,
                   double amplitude) {
  std::vector<std::int16_t> samples;
  for (const TTone& t : tones) {
    const auto n = static_cast<std::size_t>(std::lround(t.Seconds * rate));
    for (std::size_t i = 0; i < n; ++i)
      samples.push_back(static_cast<std::int16_t>(
          t.Frequency > 0 ? amplitude * std::sin(2 * M_PI * t.Frequency * i / rate) : 0));
  }
  std::ofstream out(path, std::ios::binary);
  // Writes the lowest bytes first, as RIFF wants: put(16, 4) gives the bytes 16, 0, 0, 0.
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
  // the data chunk's header make 36. A hundred samples give 236.
  put(dataBytes + 36, 4);
  out << "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  out << "data";
  put(dataBytes, 4);
  for (const std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
}

// Cuts the recording into blocks of 10 ms and reports each run of loud ones, so starts and lengths
// are whole blocks. A sine counts as loud from a peak of about 707, an RMS of 500. The rate must
// be at least 100, so that a block holds a sample.
std::vector<TSound> FindSounds(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  const std::size_t block = rate / 100;
  std::vector<TSound> sounds;
  bool inSound = false;
  std::size_t first = 0;
  auto close = [&](std::size_t end) {
    double energy = 0;
    for (std::size_t i = first; i < end; ++i) energy += double(samples[i]) * samples[i];
    // The frequency from upward zero crossings, placed between samples, away from the edges.
    const std::size_t margin = rate / 50;
    int crossings = 0;
    double firstCrossing = 0, lastCrossing = 0;
    // Leaves out 20 ms at each end, so a sound of 40 ms or less gets the frequency 0.
    for (std::size_t i = first + margin + 1; i + margin < end; ++i) {
      if (samples[i - 1] < 0 && samples[i] >= 0) {
        // A step from -100 to 300 crosses zero a quarter of the way between the two samples.
        const double at = double(i - 1) + double(-samples[i - 1]) / (samples[i] - samples[i - 1]);
        if (crossings++ == 0) firstCrossing = at;
        lastCrossing = at;
      }
    }
    // The crossings enclose one period fewer than their number: 31 of them over 1440 samples at
    // 48000 Hz give 30 * 48000 / 1440 = 1000 Hz.
    const double frequency =
        crossings > 1 ? (crossings - 1) * double(rate) / (lastCrossing - firstCrossing) : 0;
    sounds.push_back({double(first) / rate, double(end - first) / rate, frequency,
                      std::sqrt(energy / double(end - first))});
  };
  for (std::size_t b = 0; b + block <= samples.size(); b += block) {
    double energy = 0;
    for (std::size_t i = b; i < b + block; ++i) energy += double(samples[i]) * samples[i];
    const bool loud = std::sqrt(energy / block) > 500;
    if (loud && !inSound) first = b;
    if (!loud && inSound) close(b);
    // Updated last, because the two tests above compare this block with the one before.
    inSound = loud;
  }
  // A sound still going at the end is closed at the last whole block: 1000 samples in blocks of
  // 480 end it at 960.
  if (inSound) close(samples.size() / block * block);
  return sounds;
}

// Returns the index of the first sample that reaches half the sound's peak, or -1 if none does.
// The search begins 20 ms before Start, since a block holding only the sound's first moments may
// not have counted as loud. A sine's peak is its RMS times the root of 2, so an RMS of 7071 sets
// the limit near 5000.
double Onset(const std::vector<std::int16_t>& samples, const TSound& sound, std::uint32_t rate) {
  const auto from = static_cast<std::size_t>(std::max(0.0, (sound.Start - 0.02) * rate));
  const double half = sound.Rms * std::sqrt(2.0) / 2;
  for (std::size_t i = from; i < samples.size(); ++i)
    if (std::abs(samples[i]) >= half) return static_cast<double>(i);
  return -1;
}

}  // namespace varnel::test
