// varnel-cli tune on the private sound server, keying hamlib's dummy rig through a rigctld of
// the test's own: the tone as the sink hears it (frequency, level against the cycle's peak),
// and the transmitter's state read back all the time on a hamlib connection of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/FolderLock.h"
#include "support/PttWatch.h"
#include "support/Rigctld.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t Rate = 11025;

// `varnel-cli tune ARGS` of the test's own, its stderr in a file.
class TTune {
 public:
  TTune(const fs::path& log, const std::vector<std::string>& args) {
    Pid = fork();
    if (Pid == 0) {
      if (!std::freopen(log.c_str(), "w", stderr)) _exit(127);
      std::vector<char*> argv{const_cast<char*>(VARNEL_CLI), const_cast<char*>("tune")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VARNEL_CLI, argv.data());
      _exit(127);
    }
  }
  ~TTune() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  // The exit status once it ends (after `signal`, unless 0); -1 when killed.
  int End(int signal = 0) {
    if (signal) kill(Pid, signal);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t Pid = -1;
};

class TuneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    ASSERT_TRUE(Rig.Start());
    std::string pattern = (fs::temp_directory_path() / "varnel-tune-test-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    // Slot 1 at 0 dB and slot 3 at 6 dB below it: the cycle's peak is 20 log10(1 + 10^-0.3) =
    // 3.5 dB over one full-level tone, on slot 1's 800 Hz. The level of 100 leaves the sink's
    // volume at 0 dB, so the sink hears the samples as they are.
    std::ofstream(Dir / "Varnel.set", std::ios::binary)
        << "S1 TRUE\r\nM1 E\r\nF1 800\r\nS3 TRUE\r\nM3 T\r\nF3 1000\r\nA3 6\r\nCY 60\r\n"
        << "SR 11025\r\nID E\r\nLV 100\r\nPT rigctld:" << Rig.Address()
        << "\r\nPL 300\r\nPR 250\r\n";
  }
  void TearDown() override {
    if (!Dir.empty()) {
      std::printf("%s", Log().c_str());
      fs::remove_all(Dir);
    }
  }
  std::string Log() const {
    std::ifstream log(Dir / "tune.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
  }
  std::vector<std::string> Args(int seconds) const {
    return {"--settings", (Dir / "Varnel.set").string(), "--seconds", std::to_string(seconds)};
  }

  test::TRigctld Rig;
  fs::path Dir;
};

TEST_F(TuneTest, TheCyclesPeakToneSoundsOnlyWhileTheTransmitterIsKeyed) {
  // The tune takes the speaker line at the settings' level and gives it back at the end.
  test::Shell("pactl set-sink-volume beacon 30%");
  test::TPttWatch watch(Rig.Address());
  test::TSoundTimes times("beacon");
  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  const std::int64_t began = test::UtcMsNow();
  TTune tune(Dir / "tune.log", Args(3));
  EXPECT_EQ(tune.End(), 0);
  EXPECT_EQ(Rig.Ptt(), false) << "unkeyed when the tune has ended";
  EXPECT_NE(test::Shell("pactl get-sink-volume beacon").find(" 30%"), std::string::npos);
  EXPECT_NE(Log().find("tuning: message 1, 800 Hz, peak 3.5 dB over one full-level tone"),
            std::string::npos);

  const std::vector<std::int16_t> samples = recorder.Since(mark);
  const auto sounds = test::FindSounds(samples, Rate);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].Length, 3.0, 0.1);       // seconds
  EXPECT_NEAR(sounds[0].Frequency, 800.0, 1.0);  // Hz
  // The level from the RMS of the tone's middle second: a sine's crest is RMS x sqrt 2.
  const auto from = static_cast<std::size_t>((sounds[0].Start + 1) * Rate);
  double energy = 0;
  for (std::size_t i = from; i < from + Rate; ++i) energy += double(samples[i]) * samples[i];
  const double crest = std::sqrt(energy / Rate) * std::sqrt(2.0);
  const double peak = 8000 * (1 + std::pow(10.0, -6.0 / 20));
  std::printf("the tone's crest on the sink: %.0f, %+.3f dB against the cycle's peak\n", crest,
              20 * std::log10(crest / peak));
  EXPECT_NEAR(20 * std::log10(crest / peak), 0.0, 0.1);  // dB

  // Keyed before the tone's first sample, by the lead, and unkeyed after its last, by the tail.
  const auto heard = times.Sounds();
  ASSERT_EQ(heard.size(), 1u);
  const auto changes = watch.Changes();
  ASSERT_EQ(changes.size(), 3u) << "off, on once, off once";
  EXPECT_FALSE(changes[0].Keyed);
  EXPECT_GE(changes[1].At, began);
  const double lead = heard[0].First - static_cast<double>(changes[1].At);
  const double tail = static_cast<double>(changes[2].At) - heard[0].Last;
  std::printf("keyed %.0f ms before the tone (lead 300), unkeyed %.0f ms after it (tail 250)\n",
              lead, tail);
  // The watch reads the rig every few ms and the sink's times stand within tens of ms.
  EXPECT_GT(lead, 200);
  EXPECT_GT(tail, 150);
  EXPECT_LT(tail, 1000);
}

TEST_F(TuneTest, AStopSignalEndsTheToneAndUnkeys) {
  test::TSoundTimes times("beacon");
  TTune tune(Dir / "tune.log", Args(60));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Rig.Ptt(), true);
  const std::int64_t stopped = test::UtcMsNow();
  EXPECT_EQ(tune.End(SIGTERM), 0);
  EXPECT_EQ(Rig.Ptt(), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto heard = times.Sounds();
  ASSERT_FALSE(heard.empty());
  EXPECT_LT(heard.back().Last, stopped + 500) << "the tone stops at the signal";
  EXPECT_NE(Log().find("tuning stopped"), std::string::npos);
}

TEST_F(TuneTest, ARigThatDoesNotAnswerHearsNoTone) {
  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  Rig.Freeze();
  TTune tune(Dir / "tune.log", Args(3));
  EXPECT_EQ(tune.End(), 2);
  Rig.Thaw();
  EXPECT_TRUE(test::FindSounds(recorder.Since(mark), Rate).empty());
  EXPECT_NE(Log().find("varnel-cli: cannot key the transmitter: rigctld at " + Rig.Address()),
            std::string::npos);
}

TEST_F(TuneTest, ABeaconRunningInTheStationsFolderIsLeftAloneWithTheRigUnkeyed) {
  // The test holds the folder as a running beacon does.
  const TFolderLockTaking beacon = TakeFolderLock(Dir.string());
  ASSERT_TRUE(beacon.Lock) << beacon.Error;
  test::TPttWatch watch(Rig.Address());
  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  TTune tune(Dir / "tune.log", Args(3));
  EXPECT_EQ(tune.End(), 2);
  EXPECT_EQ(Log(), "varnel-cli: a beacon runs in \"" + Dir.string() + "\" (pid " +
                       std::to_string(getpid()) +
                       "): stop it before tuning, the tune would key its transmitter\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (const test::TPttWatch::TChange& change : watch.Changes())
    EXPECT_FALSE(change.Keyed) << "keyed at " << change.At;
  EXPECT_TRUE(test::FindSounds(recorder.Since(mark), Rate).empty());
}

}  // namespace
}  // namespace varnel
