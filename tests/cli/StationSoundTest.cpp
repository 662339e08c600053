// A station folder with its beacon running on the private sound server: one beacon there at a
// time, the window opened and closed beside it, edits that reach it from the next cycle, its
// kept wave file, and the wait for a synchronised clock. Cycles of 10 s keep each test to tens
// of seconds.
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

#include "BeaconProcess.h"
#include "BeaconTiming.h"
#include "support/Bytes.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::uint32_t Rate = 11025;
constexpr std::int64_t CycleMs = 10000;

std::int64_t UtcMs() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SleepUntil(std::int64_t utc) {
  if (const std::int64_t ms = utc - UtcMs(); ms > 0) std::this_thread::sleep_for(milliseconds(ms));
}

// A 10 s cycle whose one message is a 2 s tone one second in, on `hz`.
std::string Station(int hz) {
  return "S1 TRUE\r\nM1 E\r\nD1 2\r\nF1 " + std::to_string(hz) +
         "\r\nCY 10\r\nSR 11025\r\nLV 100\r\n";
}

// Written as the window and editors write it: a new file renamed over the old one.
void Edit(const fs::path& dir, const std::string& settings) {
  test::WriteBytes(dir / ".Varnel.set.new", settings);
  fs::rename(dir / ".Varnel.set.new", dir / "Varnel.set");
}

// Waits up to `seconds` for `text` in the beacon's log.
bool LogSays(const test::TBeacon& beacon, const std::string& text, int seconds = 15) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (beacon.Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

// The frequencies of the tones on the sink, in order.
std::vector<int> Tones(const std::vector<std::int16_t>& samples) {
  std::vector<int> tones;
  for (const test::TSound& sound : test::JoinedSounds(samples, Rate))
    if (sound.Length > 1)
      tones.push_back(static_cast<int>(std::lround(sound.Frequency / 100) * 100));
  return tones;
}

class StationSound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
    std::string pattern = (fs::temp_directory_path() / "varnel-station-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    if (!Dir.empty()) fs::remove_all(Dir);
  }

  // Runs a second `varnel-cli beacon` in the folder to its end: its exit status and stderr.
  std::pair<int, std::string> RunBeacon(const std::vector<std::string>& args) const {
    std::string command = "cd '" + Dir.string() + "' && timeout 20 " VARNEL_CLI " beacon";
    for (const std::string& arg : args) command += " " + arg;
    command += " 2> second.log";
    const int status = std::system(command.c_str());
    const std::string said = test::ReadBytes(Dir / "second.log");
    fs::remove(Dir / "second.log");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
  }

  // The pid in the folder's lock file.
  long LockHolder() const {
    long pid = 0;
    std::ifstream(Dir / ".varnel-beacon.lock") >> pid;
    return pid;
  }

  fs::path Dir;
};

#ifdef VARNEL_WINDOW
// The real window in `dir`, offscreen, until SIGTERM closes it as a desktop's close would.
class TWindow {
 public:
  explicit TWindow(const fs::path& dir) {
    Pid = ::fork();
    if (Pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("HOME", dir.c_str(), 1);
      if (!std::freopen("window.log", "w", stderr)) ::_exit(127);
      ::execl(VARNEL_WINDOW, VARNEL_WINDOW, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TWindow() {
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  // Closes it after `seconds`; its exit status.
  int CloseAfter(double seconds) {
    std::this_thread::sleep_for(duration<double>(seconds));
    ::kill(Pid, SIGTERM);
    int status = 0;
    ::waitpid(Pid, &status, 0);
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t Pid = -1;
};
#endif

// A second beacon in the folder is refused with the first one's pid; the window started there
// and closed again leaves the beacon sending every cycle, its settings and wave untouched.
TEST_F(StationSound, OneBeaconPerFolderAndTheWindowBesideIt) {
  test::WriteBytes(Dir / "Varnel.set", Station(800));
  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  SleepUntil((UtcMs() / CycleMs + 1) * CycleMs + 100);
  test::TBeacon beacon(Dir, {"--frame", "10"});
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0) << beacon.Log();

  const auto [status, said] = RunBeacon({"--frame", "10"});
  EXPECT_EQ(status, 2);
  EXPECT_EQ(said, "varnel-cli: a beacon already runs in this folder (pid " +
                      std::to_string(LockHolder()) + ")\n");

#ifdef VARNEL_WINDOW
  SleepUntil(first + CycleMs + 500);
  {
    TWindow window(Dir);
    EXPECT_EQ(window.CloseAfter(3), 0);
  }
  const std::string windowSaid = test::ReadBytes(Dir / "window.log");
  EXPECT_EQ(windowSaid.find("No soundcard"), std::string::npos) << windowSaid;
  EXPECT_FALSE(fs::exists(Dir / "Varnel.wav"));
#endif
  // Two more cycles after the window has gone, the last one's tone (1 s to 3 s in) whole.
  SleepUntil(first + 3 * CycleMs + 4000);
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  const std::string log = beacon.Log();
  std::printf("%s", log.c_str());
  EXPECT_EQ(Tones(recorder.Since(mark)), (std::vector<int>{800, 800, 800, 800}));
  EXPECT_EQ(log.find("not sent"), std::string::npos);
  EXPECT_EQ(log.find("edited"), std::string::npos) << "the window wrote the settings as they were";
  EXPECT_FALSE(fs::exists(Dir / ".varnel-beacon.lock"));
}

// An edit sounds from the next cycle; a refused one (a tone above half the sample rate) is said
// and the edited tone goes on.
TEST_F(StationSound, EditsReachTheRunningBeaconFromItsNextCycle) {
  test::WriteBytes(Dir / "Varnel.set", Station(800));
  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  SleepUntil((UtcMs() / CycleMs + 1) * CycleMs + 100);
  test::TBeacon beacon(Dir, {"--frame", "10"});
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0) << beacon.Log();

  SleepUntil(first + 500);  // in the first cycle's tone
  Edit(Dir, Station(1000));
  EXPECT_TRUE(LogSays(beacon, "slot 1 frequency 800 -> 1000 Hz")) << beacon.Log();
  SleepUntil(first + CycleMs + 500);
  Edit(Dir, Station(6000));
  EXPECT_TRUE(LogSays(beacon, "refused: Frequency of message 1 is not valid !")) << beacon.Log();
  SleepUntil(first + 3 * CycleMs + 4000);
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  const std::string log = beacon.Log();
  std::printf("%s", log.c_str());
  EXPECT_EQ(Tones(recorder.Since(mark)), (std::vector<int>{800, 1000, 1000, 1000}));
  EXPECT_NE(log.find("sends the edited settings: slot 1 frequency 800 -> 1000 Hz"),
            std::string::npos);
  EXPECT_NE(log.find("warning: Varnel.set edited (slot 1 frequency 1000 -> 6000 Hz) but refused: "
                     "Frequency of message 1 is not valid !; the beacon sends on with the last "
                     "good settings\n"),
            std::string::npos);
}

// --wave keeps a copy through its link; removed mid-run it is made again, and it stays when the
// beacon ends.
TEST_F(StationSound, TheKeptWaveIsMadeAgainAndLeftAtTheEnd) {
  test::WriteBytes(Dir / "Varnel.set", Station(800));
  fs::create_directory(Dir / "waves");
  fs::create_symlink("waves/kept.wav", Dir / "link.wav");
  test::TBeacon beacon(Dir, {"--frame", "10", "--wave", "link.wav"});
  ASSERT_GT(beacon.FirstStart(), 0) << beacon.Log();
  const std::string kept = test::ReadBytes(Dir / "waves" / "kept.wav");
  ASSERT_GT(kept.size(), 44u);
  fs::remove(Dir / "waves" / "kept.wav");
  EXPECT_TRUE(LogSays(beacon, "made again from the last good settings")) << beacon.Log();
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  EXPECT_TRUE(fs::is_symlink(Dir / "link.wav"));
  EXPECT_EQ(test::ReadBytes(Dir / "waves" / "kept.wav"), kept);
}

// A sound server that hangs when the run ends: the speaker line cannot be given back, and the
// beacon says so in its own name and as what it did, not as a promise of a retry it never makes.
TEST_F(StationSound, AMixerThatHangsAtTheEndIsSaidInTheBeaconsName) {
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  // At half the level, so that giving the line back has a volume to write.
  test::WriteBytes(Dir / "Varnel.set", Station(800) + "LV 50\r\n");
  test::TBeacon beacon(Dir, {"--frame", "10"}, {"PULSE_SERVER=" + server.Address()});
  ASSERT_GT(beacon.FirstStart(), 0) << beacon.Log();
  server.Pause();
  beacon.End(SIGTERM);
  server.Resume();
  EXPECT_NE(beacon.Log().find("varnel-cli: the mixer of sound device default does not answer; "
                              "its speaker line was left as it was\n"),
            std::string::npos)
      << beacon.Log();
}

// The kernel's word on the clock decides; on a machine whose clock is synchronised there is
// nothing to wait for.
TEST_F(StationSound, TheWaitForTheClockIsSaidAndCanBeLifted) {
  test::WriteBytes(Dir / "Varnel.set", Station(800));
  {
    test::TBeacon waiting(Dir, {"--require-sync"});
    ASSERT_TRUE(LogSays(waiting, "the system clock ", 5)) << waiting.Log();
    if (waiting.Log().find("not synchronised") == std::string::npos)
      GTEST_SKIP() << "the system clock is synchronised here";
    EXPECT_TRUE(LogSays(waiting, "waiting, sending nothing, until it is", 1)) << waiting.Log();
    EXPECT_EQ(waiting.Log().find("first start"), std::string::npos);
    EXPECT_EQ(waiting.End(SIGTERM), 0);
  }
  test::TBeacon lifted(Dir, {"--require-sync", "--no-require-sync"});
  EXPECT_GT(lifted.FirstStart(), 0) << lifted.Log();
  EXPECT_EQ(lifted.Log().find("waiting"), std::string::npos);
  EXPECT_EQ(lifted.End(SIGTERM), 0);
}

}  // namespace
}  // namespace varnel
