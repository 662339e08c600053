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
#include "ReferenceTone.h"
#include "SoundServer.h"
#include "playback/WaveHeader.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::uint32_t Rate = 11025;
constexpr std::int64_t CycleMs = 10000;
// Each frame start has a reference tone this far before it, so that the sink's recording shows
// where the frame start fell in it; more than a second before the cycle's tone, so the two are
// not taken for one sound.
constexpr std::int64_t ReferenceMs = -700;
// How far a cycle's first sample may leave from its frame start. The old start, which slept to
// the moment and then opened the device, came 40 ms and more late.
constexpr double StartToleranceMs = 10;

std::int64_t UtcMs() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SleepUntil(std::int64_t utc) {
  if (const std::int64_t ms = utc - UtcMs(); ms > 0) std::this_thread::sleep_for(milliseconds(ms));
}

std::vector<std::int16_t> ReadSamples(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  std::string reason;
  const auto format = ParseWaveHeader(bytes, bytes.size(), reason);
  std::vector<std::int16_t> samples;
  if (!format) return samples;
  for (std::uint64_t i = 0; i < format->Frames; ++i) {
    const std::size_t at = format->DataOffset + i * 2;
    samples.push_back(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
  }
  return samples;
}

// The start errors of the cycles as the beacon's log gives them ("cycle 2: start error +1.3
// ms").
std::vector<double> LoggedStartErrors(const std::string& log) {
  std::vector<double> errors;
  for (std::size_t at = log.find(" cycle "); at != std::string::npos;
       at = log.find(" cycle ", at + 1)) {
    int cycle = 0;
    double error = 0;
    if (std::sscanf(log.c_str() + at, " cycle %d: start error %lf ms", &cycle, &error) == 2)
      errors.push_back(error);
  }
  return errors;
}

TEST(BeaconSound, CyclesStartOnTheirFramesAndSigtermSilencesAtOnce) {
  if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
  std::string pattern = (fs::temp_directory_path() / "varnel-beacon-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  // A 10 s cycle whose one message is a 2 s tone one second in.
  std::ofstream(dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nLV 100\r\n";
  // Where the tone begins in the file the beacon plays (its rise takes some milliseconds).
  const fs::path rendered = fs::temp_directory_path() / (dir.filename().string() + ".wav");
  ASSERT_EQ(
      test::Shell("'" VARNEL_CLI "' render --quiet --settings '" + (dir / "Varnel.set").string() +
                  "' --output '" + rendered.string() + "' > /dev/null 2>&1; echo $?"),
      "0\n");
  const std::vector<std::int16_t> file = ReadSamples(rendered);
  fs::remove(rendered);
  const std::vector<test::TSound> fileSounds = test::FindSounds(file, Rate);
  ASSERT_EQ(fileSounds.size(), 1u);
  const double fileOnsetMs = test::Onset(file, fileSounds[0], Rate) * 1000 / Rate;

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
    const std::int64_t at = first + i * CycleMs + ReferenceMs;
    SleepUntil(at - 1500);
    ASSERT_TRUE(reference.PlayAt(system_clock::time_point(milliseconds(at)), error)) << error;
  }
  SleepUntil(first + 2 * CycleMs + 2000);
  const std::int64_t killUtc = UtcMs();
  const auto asked = steady_clock::now();
  const int status = beacon.End(SIGTERM);
  const double exitSeconds = duration<double>(steady_clock::now() - asked).count();
  const std::vector<std::int16_t> samples = recorder.Since(mark);
  // A tone broken by a dropout (a busy machine can starve the sound server) is still one
  // sound: pieces less than a second apart are joined.
  std::vector<test::TSound> sounds;
  for (const test::TSound& piece : test::FindSounds(samples, Rate)) {
    if (!sounds.empty() && piece.Start - (sounds.back().Start + sounds.back().Length) < 1.0)
      sounds.back().Length = piece.Start + piece.Length - sounds.back().Start;
    else
      sounds.push_back(piece);
  }
  const std::string log = beacon.Log();
  std::printf("%s", log.c_str());

  EXPECT_EQ(status, 0);
  EXPECT_LT(exitSeconds, 1.0);
  // Reference, cycle, reference, cycle, reference, cut cycle.
  ASSERT_EQ(sounds.size(), 6u);
  const std::vector<double> logged = LoggedStartErrors(log);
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
    const double lateMs =
        (onsets[i] - test::Onset(samples, ref, Rate)) * 1000 / Rate - (fileOnsetMs - ReferenceMs);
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

}  // namespace
}  // namespace varnel
