// varnel-cli beacon against the private sound server: what the sink really played, and where.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BeaconProcess.h"
#include "BeaconTiming.h"
#include "support/ReferenceTone.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::uint32_t Rate = 11025;
constexpr std::int64_t CycleMs = 10000;
// How far a cycle's first sample may leave from its frame start. The old start, which slept to
// the moment and then opened the device, came 40 ms and more late.
constexpr double StartToleranceMs = 10;

std::int64_t UtcMs() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SleepUntil(std::int64_t utc) {
  if (const std::int64_t ms = utc - UtcMs(); ms > 0) std::this_thread::sleep_for(milliseconds(ms));
}

TEST(BeaconSound, CyclesStartOnTheirFramesAndSigtermSilencesAtOnce) {
  if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
  std::string pattern = (fs::temp_directory_path() / "varnel-beacon-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  // A 10 s cycle whose one message is a 2 s tone one second in.
  std::ofstream(dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nLV 100\r\n";
  const double fileOnsetMs = test::FileOnsetMs(VARNEL_CLI, dir / "Varnel.set", Rate);
  ASSERT_GT(fileOnsetMs, 0);

  test::TReferenceTone reference;
  std::string error;
  ASSERT_TRUE(reference.Open(Rate, error)) << error;
  test::Shell("pactl set-sink-mute beacon 1; pactl set-sink-volume beacon 30%");
  const std::string before =
      test::Shell("pactl get-sink-mute beacon; pactl get-sink-volume beacon");

  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  const std::int64_t markUtc = UtcMs();  // the moment sample `mark` was recorded, near enough
  // Begun just after a frame start, the beacon has most of a frame to get ready for its first.
  SleepUntil((UtcMs() / CycleMs + 1) * CycleMs + 100);
  test::TBeacon beacon(dir, {"--frame", "10"});
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, UtcMs() + 2000) << beacon.Log();
  // Three cycles, each with its reference tone handed over well ahead; the third is ended a
  // second into its tone.
  for (int i = 0; i < 3; ++i) {
    const std::int64_t at = first + i * CycleMs + test::ReferenceMs;
    SleepUntil(at - 1500);
    ASSERT_TRUE(reference.PlayAt(system_clock::time_point(milliseconds(at)), error)) << error;
  }
  SleepUntil(first + 2 * CycleMs + 2000);
  const std::int64_t killUtc = UtcMs();
  const auto asked = steady_clock::now();
  const int status = beacon.End(SIGTERM);
  const double exitSeconds = duration<double>(steady_clock::now() - asked).count();
  const std::vector<std::int16_t> samples = recorder.Since(mark);
  const std::vector<test::TSound> sounds = test::JoinedSounds(samples, Rate);
  const std::string log = beacon.Log();
  std::printf("%s", log.c_str());

  EXPECT_EQ(status, 0);
  EXPECT_LT(exitSeconds, 1.0);
  // Reference, cycle, reference, cycle, reference, cut cycle.
  ASSERT_EQ(sounds.size(), 6u);
  const std::vector<double> logged = test::LoggedStartErrors(log);
  ASSERT_EQ(logged.size(), 3u);
  double onsets[3];
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    const test::TSound& ref = sounds[2 * i];
    const test::TSound& tone = sounds[2 * i + 1];
    EXPECT_NEAR(ref.Frequency, test::TReferenceTone::Frequency, 20);
    EXPECT_NEAR(tone.Frequency, 800, 20);
    onsets[i] = test::Onset(samples, tone, Rate);
    // The cycle's first sample against its frame start, both placed in the recording by the
    // reference tone: the recording's own delay and drift are left out.
    const double lateMs = test::LateMs(samples, ref, tone, Rate, fileOnsetMs);
    std::printf("cycle %d: first sample %+.1f ms from its frame start (%+.1f ms by the log)\n",
                i + 1, lateMs, logged[i]);
    EXPECT_NEAR(lateMs, 0, StartToleranceMs);
    // The log's start error is the device's count, which the recording bears out.
    EXPECT_NEAR(logged[i], lateMs, 3);
  }
  for (int i = 1; i < 3; ++i)
    std::printf("cycle %d to %d in the recording: %.4f s (its samples drift a little)\n", i, i + 1,
                (onsets[i] - onsets[i - 1]) / Rate);
  EXPECT_NEAR(sounds[1].Length, 2, 0.1);
  // Cut 1 s into its tone: silent at once, the rest of the recording quiet.
  const double cutAt = markUtc + (sounds[5].Start + sounds[5].Length) * 1000 - killUtc;
  std::printf("silent %.0f ms after SIGTERM\n", cutAt);
  EXPECT_LT(sounds[5].Length, 1.5);
  EXPECT_LT(cutAt, 500);

  EXPECT_EQ(test::Shell("pactl get-sink-mute beacon; pactl get-sink-volume beacon"), before);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Varnel.set", "beacon.log"}));
  fs::remove_all(dir);
}

TEST(BeaconSound, ASoundServerThatComesBackGetsTheSpeakerLineAgainBeforeTheNextCycle) {
  if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
  // A server of the test's own, killed and started again between two cycles: it comes back at
  // 100 %, and here muted too.
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  const std::string pactl = "PULSE_SERVER=" + server.Address() + " pactl ";
  std::string pattern = (fs::temp_directory_path() / "varnel-beacon-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  std::ofstream(dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nLV 50\r\n";
  test::TBeacon beacon(dir, {"--frame", "10"}, {"PULSE_SERVER=" + server.Address()});
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0) << beacon.Log();
  SleepUntil(first + 5000);  // the first cycle's sound (3 s) is over, the device let go
  EXPECT_EQ(test::Shell(pactl + "get-sink-mute beacon"), "Mute: no\n");
  server.Kill();
  ASSERT_TRUE(server.Start());
  test::Shell(pactl + "set-sink-mute beacon 1");
  SleepUntil(first + 11500);  // in the second cycle's tone
  const std::string mute = test::Shell(pactl + "get-sink-mute beacon");
  const std::string volume = test::Shell(pactl + "get-sink-volume beacon");
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  const std::string log = beacon.Log();
  std::printf("%s", log.c_str());

  EXPECT_EQ(mute, "Mute: no\n");
  EXPECT_NE(volume.find(" 50% "), std::string::npos) << volume;
  EXPECT_EQ(test::LoggedStartErrors(log).size(), 2u) << "both cycles sent";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnel
