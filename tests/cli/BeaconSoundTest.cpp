// varnel-cli beacon against the private sound server: what the sink really played.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SoundServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::uint32_t Rate = 11025;

std::int64_t UtcMs() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Where the tone of a sound first reaches half its level, in samples from the recording's
// start: every cycle plays the same samples, so this lands on the same sample of each.
double Onset(const std::vector<std::int16_t>& samples, const test::TSound& sound) {
  const auto from = static_cast<std::size_t>(std::max(0.0, (sound.Start - 0.02) * Rate));
  const double half = sound.Rms * std::sqrt(2.0) / 2;
  for (std::size_t i = from; i < samples.size(); ++i)
    if (std::abs(samples[i]) >= half) return static_cast<double>(i);
  return -1;
}

// A beacon process of the test's own, in its own folder, ended by its pid.
class Beacon {
 public:
  Beacon(const fs::path& dir, const std::vector<std::string>& args) {
    Pid = fork();
    if (Pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::freopen("beacon.log", "w", stderr);
      std::vector<char*> argv{const_cast<char*>(VARNEL_CLI), const_cast<char*>("beacon")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VARNEL_CLI, argv.data());
      _exit(127);
    }
  }
  ~Beacon() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  // Sends `signal` and waits for the exit; returns the status and how long it took.
  std::pair<int, double> End(int signal) {
    const auto asked = steady_clock::now();
    kill(Pid, signal);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            duration<double>(steady_clock::now() - asked).count()};
  }

 private:
  pid_t Pid = -1;
};

TEST(BeaconSound, CyclesStartOnTheirFramesAndSigtermSilencesAtOnce) {
  if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
  std::string pattern = (fs::temp_directory_path() / "varnel-beacon-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  // A 20 s cycle whose one message is a 5 s tone one second in.
  std::ofstream(dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 5\r\nCY 20\r\nSR 11025\r\nLV 100\r\n";
  test::Shell("pactl set-sink-mute beacon 1; pactl set-sink-volume beacon 30%");
  const std::string before =
      test::Shell("pactl get-sink-mute beacon; pactl get-sink-volume beacon");

  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  const std::int64_t markUtc = UtcMs();  // the moment sample `mark` was recorded, near enough
  Beacon beacon(dir, {"--frame", "20"});
  // The first frame start at least a second away, as the beacon needs a moment to begin.
  const std::int64_t first = (UtcMs() + 1500) / 20000 * 20000 + 20000;
  // Three cycles; the third is ended 3 s into it, in the middle of its tone.
  const std::int64_t killAt = first + 2 * 20000 + 3000;
  std::this_thread::sleep_for(milliseconds(killAt - UtcMs()));
  const std::int64_t killUtc = UtcMs();
  const auto [status, seconds] = beacon.End(SIGTERM);
  const std::vector<std::int16_t> samples = recorder.Since(mark);
  // A tone broken by a dropout (a busy machine can starve the sound server) is still one
  // cycle's tone: pieces less than a second apart are joined.
  std::vector<test::TSound> sounds;
  for (const test::TSound& piece : test::FindSounds(samples, Rate)) {
    if (!sounds.empty() && piece.Start - (sounds.back().Start + sounds.back().Length) < 1.0)
      sounds.back().Length = piece.Start + piece.Length - sounds.back().Start;
    else
      sounds.push_back(piece);
  }

  EXPECT_EQ(status, 0);
  EXPECT_LT(seconds, 1.0);
  ASSERT_EQ(sounds.size(), 3u);
  double onsets[3];
  for (int i = 0; i < 3; ++i) onsets[i] = Onset(samples, sounds[i]);
  for (int i = 1; i < 3; ++i) {
    const double interval = (onsets[i] - onsets[i - 1]) / Rate;
    std::printf("cycle %d to %d: %.4f s\n", i, i + 1, interval);
    // 2 to 6 ms off on a quiet machine; the margin is for a machine busy with other tests,
    // which delays the player's start and the sound server alike.
    EXPECT_NEAR(interval, 20.0, 0.030);
  }
  // Where the first tone sits against its frame start, as far as the recording's own delay
  // lets the test tell (tens of milliseconds).
  const double late = (markUtc + onsets[0] * 1000.0 / Rate) - (first + 1000);
  std::printf("first tone %.0f ms after its place in the frame (recording delay included)\n", late);
  EXPECT_NEAR(late, 0, 200);
  EXPECT_NEAR(sounds[0].Length, 5, 0.1);
  // Cut 2 s into its tone: silent at once, the rest of the recording quiet.
  const double cutAt = markUtc + (sounds[2].Start + sounds[2].Length) * 1000 - killUtc;
  std::printf("silent %.0f ms after SIGTERM\n", cutAt);
  EXPECT_LT(sounds[2].Length, 2.5);
  EXPECT_LT(cutAt, 500);

  EXPECT_EQ(test::Shell("pactl get-sink-mute beacon; pactl get-sink-volume beacon"), before);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Varnel.set", "beacon.log"}));
  std::ifstream log(dir / "beacon.log");
  std::printf("%s", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnel
