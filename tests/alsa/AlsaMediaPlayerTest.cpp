#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "alsa/AlsaMediaPlayer.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using test::TSound;
using TWall = std::chrono::system_clock;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The runs of a recording louder than `threshold`, to the sample: [first, last] of each run,
// runs closer than `gap` samples joined.
std::vector<std::pair<std::size_t, std::size_t>> LoudRuns(const std::vector<std::int16_t>& samples,
                                                          int threshold, std::size_t gap) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) <= threshold) continue;
    if (!runs.empty() && i - runs.back().second <= gap) {
      runs.back().second = i;
    } else {
      runs.push_back({i, i});
    }
  }
  return runs;
}

class AlsaMediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() / ("varnel-player-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string PathOf(const char* name) const { return (Dir / name).string(); }

  // The beacon sink at full volume, so what is recorded has the file's own level.
  static void FullVolume() {
    test::Shell("pactl set-sink-mute beacon 0; pactl set-sink-volume beacon 100%");
  }
  static bool WaitUntilQuiet(const TAlsaMediaPlayer& player, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (player.IsPlaying() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    return !player.IsPlaying();
  }

  std::filesystem::path Dir;
};

// Tests that play: they need the private sound server of the test command, and share one
// recording of its sink.
class AlsaMediaPlayerSoundTest : public AlsaMediaPlayerTest {
 protected:
  static void SetUpTestSuite() {
    if (test::SoundServerRunning()) Recorder = std::make_unique<test::TRecorder>("beacon", 11025);
  }
  static void TearDownTestSuite() { Recorder.reset(); }
  void SetUp() override {
    if (!Recorder) GTEST_SKIP() << "no private sound server";
    AlsaMediaPlayerTest::SetUp();
  }
  // What the sink played since `mark`.
  static std::vector<TSound> SoundsSince(std::size_t mark) {
    return test::FindSounds(Recorder->Since(mark), 11025);
  }
  // The sink at full volume and `player` with a file of its own of `tones` at 11025 Hz opened;
  // false (said) when it would not open.
  bool OpenTones(TAlsaMediaPlayer& player, const char* name,
                 const std::vector<test::TTone>& tones) const {
    FullVolume();
    const std::string file = PathOf(name);
    test::WriteToneFile(file, 11025, tones);
    player.SetFileName(file);
    std::string error;
    const bool opened = player.Open(error);
    if (!opened) ADD_FAILURE() << error;
    return opened;
  }

  static std::unique_ptr<test::TRecorder> Recorder;
};

std::unique_ptr<test::TRecorder> AlsaMediaPlayerSoundTest::Recorder;

TEST_F(AlsaMediaPlayerSoundTest, RecordedSoundMatchesTheFile) {
  TAlsaMediaPlayer player;
  ASSERT_TRUE(OpenTones(player, "tones.wav", {{700, 0.3}, {0, 0.2}, {1200, 0.5}, {0, 0.1}}));

  const std::size_t mark = Recorder->Mark();
  ASSERT_TRUE(player.Play()) << player.LastError();
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(WaitUntilQuiet(player, 5s));
  const std::vector<TSound> sounds = SoundsSince(mark);

  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NEAR(sounds[0].Frequency, 700, 7);  // 1 %
  EXPECT_NEAR(sounds[0].Length, 0.3, 0.03);
  EXPECT_NEAR(sounds[1].Start - sounds[0].Start, 0.5, 0.02);
  EXPECT_NEAR(sounds[1].Frequency, 1200, 12);
  EXPECT_NEAR(sounds[1].Length, 0.5, 0.03);
  for (const TSound& s : sounds) EXPECT_NEAR(s.Rms, 8000 / std::sqrt(2.0), 400);  // 7 %
  EXPECT_EQ(player.Position(),
            (std::filesystem::file_size(PathOf("tones.wav")) - 44) / 2);  // at the end
}

TEST_F(AlsaMediaPlayerSoundTest, StopKeepsThePositionRewindAndTheEndStartOver) {
  FullVolume();
  const std::string file = PathOf("second.wav");
  test::WriteToneFile(file, 22050, {{900, 1.0}});
  using TSteps = std::function<void(TAlsaMediaPlayer&)>;
  struct TCase {
    const char* Name;
    TSteps Steps;
    // Seconds of tone: in all, and in the second sound (-1: depends on how long the first
    // Play ran, which the test's timing does not pin down).
    double Total, Second;
  } cases[] = {
      // What was handed to the device before Stop still plays (a fifth of a second), then
      // fades out.
      {"stop, play again: goes on where it stopped",
       [](TAlsaMediaPlayer& p) {
         p.Play();
         std::this_thread::sleep_for(400ms);
         p.Stop();
         std::this_thread::sleep_for(600ms);
         p.Play();
       },
       1.0, -1},
      {"stop, rewind, play: from the start",
       [](TAlsaMediaPlayer& p) {
         p.Play();
         std::this_thread::sleep_for(400ms);
         p.Stop();
         p.Rewind();
         std::this_thread::sleep_for(600ms);
         p.Play();
       },
       -1, 1.0},
      {"play at the end: from the start",
       [](TAlsaMediaPlayer& p) {
         p.Play();
         WaitUntilQuiet(p, 3s);
         std::this_thread::sleep_for(300ms);
         p.Play();
       },
       2.0, 1.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAlsaMediaPlayer player;
    player.SetFileName(file);
    std::string error;
    ASSERT_TRUE(player.Open(error)) << error;
    const std::size_t mark = Recorder->Mark();
    c.Steps(player);
    ASSERT_TRUE(WaitUntilQuiet(player, 4s));
    const std::vector<TSound> sounds = SoundsSince(mark);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_GE(sounds[1].Start - sounds[0].Start - sounds[0].Length, 0.25);  // Stop stopped
    if (c.Total > 0) {
      EXPECT_NEAR(sounds[0].Length + sounds[1].Length, c.Total, 0.06);
    }
    if (c.Second > 0) {
      EXPECT_NEAR(sounds[1].Length, c.Second, 0.03);
    }
    for (const TSound& s : sounds) EXPECT_NEAR(s.Frequency, 900, 9);  // played at 22050 Hz
  }
}

// What the scheduler does at every cycle: rewind and play while the file may still sound.
TEST_F(AlsaMediaPlayerSoundTest, RewindWhilePlayingStartsTheFileAgain) {
  TAlsaMediaPlayer player;
  ASSERT_TRUE(OpenTones(player, "cycle.wav", {{600, 0.8}, {0, 0.2}, {1000, 0.4}}));
  const std::size_t mark = Recorder->Mark();
  const auto played = std::chrono::steady_clock::now();
  player.Play();
  std::this_thread::sleep_for(400ms);
  const double rewoundAfter = Since(played);  // more than 0.4 s on a busy machine
  player.Rewind();
  EXPECT_EQ(player.Position(), 0u);
  player.Play();
  ASSERT_TRUE(WaitUntilQuiet(player, 3s));
  const std::vector<TSound> sounds = SoundsSince(mark);
  // The first play up to the rewind and what was handed to the device before it (a fifth of a
  // second), the lead-in's silence, then the whole file.
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_NEAR(sounds[0].Frequency, 600, 6);
  EXPECT_LT(sounds[0].Length, rewoundAfter + 0.25);
  EXPECT_NEAR(sounds[1].Frequency, 600, 6);
  EXPECT_NEAR(sounds[1].Length, 0.8, 0.03);
  EXPECT_NEAR(sounds[2].Frequency, 1000, 10);
  EXPECT_NEAR(sounds[2].Length, 0.4, 0.03);
  EXPECT_NEAR(sounds[2].Start - sounds[1].Start, 1.0, 0.02);
}

// A stream loses its first milliseconds while the sound server starts it; the player leads
// every play with silence so that the file's first sample is heard.
TEST_F(AlsaMediaPlayerSoundTest, TheFirstSamplesAreHeardWhole) {
  TAlsaMediaPlayer player;
  ASSERT_TRUE(OpenTones(player, "onset.wav", {{1000, 0.3}}));
  for (int round = 0; round < 2; ++round) {  // from a closed device, then right after one
    SCOPED_TRACE(round);
    const std::size_t mark = Recorder->Mark();
    ASSERT_TRUE(player.Play()) << player.LastError();
    ASSERT_TRUE(WaitUntilQuiet(player, 3s));
    const auto runs = LoudRuns(Recorder->Since(mark), 2000, 11025 / 100);
    ASSERT_EQ(runs.size(), 1u);
    // 0.3 s from the first loud sample to the last: a lost start would make it 12-16 ms short.
    EXPECT_NEAR((runs[0].second - runs[0].first) / 11025.0, 0.3, 0.002);
  }
}

// The first sample leaves at the moment asked: measured against each other, since the
// recording has its own delay. The second play comes on short notice to a closed device, the
// third to a device that still runs.
TEST_F(AlsaMediaPlayerSoundTest, PlayAtPutsTheFirstSampleOnTheMoment) {
  TAlsaMediaPlayer player;
  ASSERT_TRUE(OpenTones(player, "marks.wav", {{1000, 0.5}}));

  const std::size_t mark = Recorder->Mark();
  const TWall::time_point markAt = TWall::now();
  const TWall::time_point first = TWall::now() + 1500ms;
  const TWall::time_point moments[] = {first, first + 3s, first + 4s};
  ASSERT_TRUE(player.PlayAt(moments[0]));
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(player.SoundEnd());
  EXPECT_NEAR(std::chrono::duration<double>(*player.SoundEnd() - moments[0]).count(), 0.5, 0.01);
  std::this_thread::sleep_until(moments[1] - 300ms);
  EXPECT_FALSE(player.IsPlaying());
  ASSERT_TRUE(player.PlayAt(moments[1]));
  std::this_thread::sleep_until(moments[1] + 200ms);
  ASSERT_TRUE(player.PlayAt(moments[2]));
  std::this_thread::sleep_until(moments[2] + 500ms);
  ASSERT_TRUE(WaitUntilQuiet(player, 2s));

  const auto runs = LoudRuns(Recorder->Since(mark), 2000, 11025 / 100);
  ASSERT_EQ(runs.size(), 3u);
  std::vector<double> offsets;  // seconds from the moment asked, plus the recording's delay
  for (std::size_t i = 0; i < 3; ++i) {
    const double onset = runs[i].first / 11025.0;
    offsets.push_back(onset - std::chrono::duration<double>(moments[i] - markAt).count());
    EXPECT_NEAR((runs[i].second - runs[i].first) / 11025.0, 0.5, 0.002) << i;
  }
  std::printf("PlayAt onsets after the moment, recording delay included: %.1f %.1f %.1f ms\n",
              offsets[0] * 1e3, offsets[1] * 1e3, offsets[2] * 1e3);
  EXPECT_NEAR(offsets[1], offsets[0], 0.005);
  EXPECT_NEAR(offsets[2], offsets[0], 0.005);
}

// A held play runs the device on silence: released in time, its first sample leaves on its
// moment; released late, nothing sounds before the release and the rest keeps its place on the
// clock; withdrawn, nothing sounds at all. A play at a moment, not held, gives the recording's
// own delay to measure against.
TEST_F(AlsaMediaPlayerSoundTest, AHeldPlaySoundsOnlyFromItsReleaseAndKeepsItsPlace) {
  TAlsaMediaPlayer player;
  ASSERT_TRUE(OpenTones(player, "held.wav", {{1000, 1.0}}));

  const std::size_t mark = Recorder->Mark();
  const TWall::time_point markAt = TWall::now();
  const TWall::time_point plain = TWall::now() + 1500ms;
  const TWall::time_point inTime = plain + 2500ms, late = inTime + 2500ms,
                          withdrawn = late + 2500ms;
  ASSERT_TRUE(player.PlayAt(plain));
  std::this_thread::sleep_until(inTime - 1200ms);
  ASSERT_TRUE(player.PlayHeldAt(inTime));
  std::this_thread::sleep_until(inTime - 500ms);
  player.Release(inTime - 500ms);
  std::this_thread::sleep_until(late - 1200ms);
  ASSERT_TRUE(player.PlayHeldAt(late));
  std::this_thread::sleep_until(late + 300ms);
  player.Release(late + 300ms);
  std::this_thread::sleep_until(withdrawn - 1200ms);
  ASSERT_TRUE(player.PlayHeldAt(withdrawn));
  EXPECT_TRUE(player.IsPlaying()) << "the device runs on its silence";
  std::this_thread::sleep_until(withdrawn - 500ms);
  player.Withdraw();
  std::this_thread::sleep_until(withdrawn + 1500ms);
  EXPECT_FALSE(player.IsPlaying());

  const auto runs = LoudRuns(Recorder->Since(mark), 2000, 11025 / 100);
  ASSERT_EQ(runs.size(), 3u) << "the withdrawn play sounds nothing";
  // Each run's onset and end against its moment, less the plain play's (the recording's delay).
  const auto at = [&](std::size_t sample, TWall::time_point moment) {
    return sample / 11025.0 - std::chrono::duration<double>(moment - markAt).count();
  };
  const double delay = at(runs[0].first, plain);
  EXPECT_NEAR(at(runs[1].first, inTime) - delay, 0, 0.005);
  EXPECT_NEAR(at(runs[1].second, inTime) - delay, 1.0, 0.005);
  EXPECT_GT(at(runs[2].first, late) - delay, 0.3) << "sounded before its release";
  EXPECT_NEAR(at(runs[2].second, late) - delay, 1.0, 0.005) << "its rest off its place";
}

// Stop fades out: at the end of each stopped sound no step between two samples is larger than
// the tone's own steps.
TEST_F(AlsaMediaPlayerSoundTest, StopFadesOutWithoutAClick) {
  TAlsaMediaPlayer player;
  ASSERT_TRUE(OpenTones(player, "fade.wav", {{200, 3.0}}));
  const std::size_t mark = Recorder->Mark();
  for (int round = 0; round < 3; ++round) {  // three moments, three phases of the tone
    ASSERT_TRUE(player.Play());
    std::this_thread::sleep_for(400ms + round * 37ms);
    const auto before = std::chrono::steady_clock::now();
    player.Stop();
    std::printf("Stop returned after %.2f ms\n", Since(before) * 1e3);
    // What the device had still plays, then the fade: SoundEnd says when that is over.
    ASSERT_TRUE(player.SoundEnd());
    const TWall::time_point end = *player.SoundEnd();
    EXPECT_GT(end, TWall::now());
    EXPECT_LT(end, TWall::now() + 500ms);
    ASSERT_TRUE(WaitUntilQuiet(player, 2s));
    // Both come from the sound server's own delay, which moves in steps of the device's
    // period (0.1 s) and wobbles a little while other streams come and go.
    EXPECT_NEAR(std::chrono::duration<double>(TWall::now() - end).count(), 0, 0.1);
    std::this_thread::sleep_for(200ms);
  }
  const std::vector<std::int16_t> samples = Recorder->Since(mark);
  const auto runs = LoudRuns(samples, 300, 11025 / 50);
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& [first, last] : runs) {
    int own = 0, atStop = 0;
    for (std::size_t i = first + 1100; i + 1100 < last; ++i)
      own = std::max(own, std::abs(samples[i] - samples[i - 1]));
    for (std::size_t i = last - 330; i < last + 110; ++i)  // 30 ms before the end, 10 after
      atStop = std::max(atStop, std::abs(samples[i] - samples[i - 1]));
    EXPECT_GT(own, 800);  // 2 pi 200 8000 / 11025
    EXPECT_LE(atStop, own * 1.15) << "a click at " << last / 11025.0 << " s";
  }
}

TEST_F(AlsaMediaPlayerSoundTest, TheDeviceIsHeldOnlyWhilePlaying) {
  const std::string file = PathOf("short.wav");
  test::WriteToneFile(file, 22050, {{700, 0.5}});
  auto streams = [] { return test::Shell("pactl list short sink-inputs | wc -l"); };
  const std::string idle = streams();
  TAlsaMediaPlayer player;
  player.SetFileName(file);
  std::string error;
  ASSERT_TRUE(player.Open(error)) << error;
  EXPECT_EQ(streams(), idle) << "Open checks the device and lets it go";
  ASSERT_TRUE(player.Play());
  std::this_thread::sleep_for(200ms);
  EXPECT_NE(streams(), idle);
  ASSERT_TRUE(WaitUntilQuiet(player, 3s));
  std::this_thread::sleep_for(300ms);  // let go a little after the sound has left
  EXPECT_EQ(streams(), idle) << "released at the end of the file";
  ASSERT_TRUE(player.Play());
  std::this_thread::sleep_for(200ms);
  player.Stop();
  ASSERT_TRUE(WaitUntilQuiet(player, 2s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(streams(), idle) << "released after Stop";
}

// In a process of its own: two cards that only take 48 kHz, so that ALSA converts the rate: the
// default device, a plug onto the sound server, and "tofile", a plug onto a file. Plays an
// 800 Hz tone at each of the three rates on each, one after another.
// Runs in a child of the test, which runs the test's set-up again with a folder of its own; it
// writes into a folder named after the test's process.
std::string CardFolder(pid_t test) { return "/tmp/varnel-48k-" + std::to_string(test); }

[[noreturn]] void PlayThroughA48kHzCard() {
  const std::string dir = CardFolder(getppid());
  const std::string home = dir + "/home";
  std::filesystem::create_directories(home);
  std::ofstream(home + "/.asoundrc")
      << "pcm.!default { type plug; slave { pcm { type pulse } rate 48000 channels 2 "
         "format S16_LE } }\nctl.!default { type pulse }\n"
      << "pcm.tofile { type plug; slave { pcm { type file; slave.pcm null; file \"" << dir
      << "/out.raw\"; format raw; truncate false } rate 48000 channels 2 format S16_LE } }\n";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  for (const char* device : {"default", "tofile"}) {
    for (const std::uint32_t rate : {5512u, 11025u, 22050u}) {
      const std::string file = dir + "/tone" + std::to_string(rate) + ".wav";
      test::WriteToneFile(file, rate, {{800, 4.0}});
      TAlsaMediaPlayer player(device);
      player.SetFileName(file);
      std::string error;
      if (!player.Open(error) || !player.Play()) {
        std::fprintf(stderr, "%s %s\n", error.c_str(), player.LastError().c_str());
        std::exit(1);
      }
      const auto end = std::chrono::steady_clock::now() + 6s;
      while (player.IsPlaying() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
      std::this_thread::sleep_for(300ms);
    }
  }
  std::filesystem::remove_all("/tmp/varnel-player-" + std::to_string(getpid()));  // our set-up's
  std::exit(0);
}

// ALSA's rate converter works period by period at the ratio of the period sizes: a period that
// does not convert to a whole number of frames plays the tone off its frequency (a 5512 Hz file
// gave 798.6 Hz for 800 through the file card). The header's rate is what plays: 5512 Hz, not
// 5512.5. Through the file card the tones are measured sample-exactly in what ALSA wrote.
TEST_F(AlsaMediaPlayerSoundTest, ARateConvertingCardPlaysTheToneOnItsFrequency) {
  FullVolume();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::size_t mark = Recorder->Mark();
  const std::string folder = CardFolder(getpid());
  EXPECT_EXIT(PlayThroughA48kHzCard(), ::testing::ExitedWithCode(0), "");
  const std::vector<TSound> sounds = SoundsSince(mark);
  ASSERT_EQ(sounds.size(), 3u);
  for (const TSound& s : sounds) {
    std::printf("through a 48 kHz card and the server: %.3f Hz for 800 Hz\n", s.Frequency);
    EXPECT_NEAR(s.Frequency, 800, 0.1);
    EXPECT_NEAR(s.Length, 4.0, 0.05);
  }

  // The file card starts a file of its own (out.raw, out.raw.0001, ...) at each opening.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("out.raw", 0) == 0) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::int16_t> left;  // the file card's left channel at 48 kHz
  for (const std::string& file : files) {
    std::ifstream raw(file, std::ios::binary);
    std::int16_t frame[2];
    while (raw.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
  }
  std::vector<std::int16_t> every4th;  // FindSounds works at 12 kHz as well as at 11025 Hz
  for (std::size_t i = 0; i < left.size(); i += 4) every4th.push_back(left[i]);
  const std::vector<TSound> written = test::FindSounds(every4th, 12000);
  std::filesystem::remove_all(folder);
  ASSERT_EQ(written.size(), 3u);
  for (const TSound& s : written) {
    std::printf("through a 48 kHz card into a file: %.3f Hz for 800 Hz\n", s.Frequency);
    EXPECT_NEAR(s.Frequency, 800, 0.1);
  }
}

TEST_F(AlsaMediaPlayerTest, AFileChangedSinceOpenIsNotPlayedAndTheReasonNamesIt) {
  const std::string file = PathOf("beacon.wav");
  const std::string other = PathOf("other.wav");
  struct TCase {
    const char* Change;
    std::function<void()> Do;
    const char* Reason;
  } cases[] = {
      {"truncated", [&] { std::filesystem::resize_file(file, 1000); },
       "cut short since it was opened"},
      {"replaced",
       [&] {
         test::WriteToneFile(other, 11025, {{900, 1.0}});
         std::filesystem::rename(other, file);
       },
       "replaced since it was opened"},
      {"deleted", [&] { std::filesystem::remove(file); }, "gone since it was opened"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Change);
    test::WriteToneFile(file, 11025, {{700, 1.0}});
    TAlsaMediaPlayer player(test::SoundServerRunning() ? "default" : "null");
    player.SetFileName(file);
    std::string error;
    ASSERT_TRUE(player.Open(error)) << error;
    c.Do();
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.LastError(), "Wave file " + file + ": " + c.Reason);
    EXPECT_FALSE(player.IsPlaying());
  }
}

TEST_F(AlsaMediaPlayerTest, OpenChecksTheDevice) {
  const std::string file = PathOf("good.wav");
  test::WriteToneFile(file, 11025, {{700, 0.1}});
  TAlsaMediaPlayer player("varnel_no_such_device");
  player.SetFileName(file);
  std::string error;
  EXPECT_FALSE(player.Open(error));
  EXPECT_EQ(error.rfind("Sound device varnel_no_such_device: cannot open (", 0), 0u) << error;
  EXPECT_FALSE(player.IsOpen());
}

TEST_F(AlsaMediaPlayerTest, FilesItCannotPlayAreRefusedNamingTheFile) {
  const std::string stereo = PathOf("stereo.wav");
  test::WriteToneFile(stereo, 11025, {{700, 0.1}});
  {
    std::fstream patch(stereo, std::ios::in | std::ios::out | std::ios::binary);
    patch.seekp(22);
    patch.put(2);  // two channels
  }
  const std::string text = PathOf("text.wav");
  std::ofstream(text) << "hello";
  struct TCase {
    std::string File;
    std::string Error;
  } cases[] = {
      {PathOf("missing.wav"),
       "Cannot open wave file " + PathOf("missing.wav") + ": No such file or directory"},
      {Dir.string(), "Cannot read wave file " + Dir.string() + ": Is a directory"},
      {stereo, "Wave file " + stereo + ": not 16-bit mono PCM (format 1, 2 channels, 16 bits)"},
      {text, "Wave file " + text + ": not a RIFF/WAVE file"},
  };
  const std::string good = PathOf("good.wav");
  test::WriteToneFile(good, 11025, {{700, 0.1}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TAlsaMediaPlayer player;
    player.SetFileName(good);
    std::string error;
    ASSERT_TRUE(player.Open(error));
    player.SetFileName(c.File);
    EXPECT_FALSE(player.Open(error));  // and the good file is closed
    EXPECT_EQ(error, c.Error);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.Stop());
    EXPECT_FALSE(player.Rewind());
    player.Close();
    player.Close();
  }
}

TEST_F(AlsaMediaPlayerSoundTest, CloseReleasesTheFileWhilePlaying) {
  const std::string file = PathOf("long.wav");
  test::WriteToneFile(file, 5512, {{800, 3.0}});
  TAlsaMediaPlayer player;
  player.SetFileName(file);
  std::string error;
  ASSERT_TRUE(player.Open(error)) << error;
  ASSERT_TRUE(player.Play()) << player.LastError();
  std::this_thread::sleep_for(200ms);
  player.Close();
  EXPECT_FALSE(player.IsOpen());
  EXPECT_TRUE(WaitUntilQuiet(player, 1s));  // what the device had fades out
  const std::string fd = test::Shell("ls -l /proc/" + std::to_string(getpid()) + "/fd");
  EXPECT_EQ(fd.find("long.wav"), std::string::npos);
}

// The sound server dies under a playing file and comes back: the player reports the loss and
// the next Play after the return plays again.
TEST_F(AlsaMediaPlayerSoundTest, SurvivesTheSoundServerGoingAndComingBack) {
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  const std::string saved = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", server.Address().c_str(), 1);

  const std::string file = PathOf("beacon.wav");
  test::WriteToneFile(file, 11025, {{800, 5.0}});
  TAlsaMediaPlayer player;
  player.SetFileName(file);
  std::string error;
  EXPECT_TRUE(player.Open(error)) << error;
  EXPECT_TRUE(player.Play()) << player.LastError();
  std::this_thread::sleep_for(300ms);
  server.Kill();
  EXPECT_TRUE(WaitUntilQuiet(player, 5s));
  EXPECT_NE(player.LastError().find("Sound device default"), std::string::npos);
  EXPECT_FALSE(player.Play());
  EXPECT_NE(player.LastError().find("Sound device default: cannot open"), std::string::npos)
      << player.LastError();
  EXPECT_TRUE(player.Stop());
  EXPECT_TRUE(player.Rewind());

  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(player.Play()) << player.LastError();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(player.IsPlaying());
  player.Close();
  setenv("PULSE_SERVER", saved.c_str(), 1);
}

// A sound server that hangs (stopped, not dead) under a playing file: no operation waits on it
// for more than a moment, the player says what is wrong, and once the server wakes the next
// Play plays.
TEST_F(AlsaMediaPlayerSoundTest, AHungSoundServerHoldsNoOperationUp) {
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  const std::string saved = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", server.Address().c_str(), 1);
  const std::string file = PathOf("beacon.wav");
  test::WriteToneFile(file, 11025, {{800, 20.0}});
  {
    auto owned = std::make_unique<TAlsaMediaPlayer>();
    TAlsaMediaPlayer& player = *owned;
    player.SetFileName(file);
    std::string error;
    ASSERT_TRUE(player.Open(error)) << error;
    ASSERT_TRUE(player.Play()) << player.LastError();
    std::this_thread::sleep_for(500ms);
    server.Pause();
    std::this_thread::sleep_for(300ms);

    double longest = 0;
    auto timed = [&](const char* what, const std::function<void()>& operation) {
      const auto start = std::chrono::steady_clock::now();
      operation();
      const double took = Since(start);
      std::printf("while the server hangs: %-28s %7.1f ms\n", what, took * 1e3);
      longest = std::max(longest, took);
    };
    timed("Stop", [&] { player.Stop(); });
    timed("Rewind", [&] { player.Rewind(); });
    timed("Play", [&] { player.Play(); });
    std::this_thread::sleep_for(3s);  // the device gives up on the stalled stream
    timed("LastError", [&] { error = player.LastError(); });
    EXPECT_NE(error, "");
    std::printf("the player says: %s\n", error.c_str());
    timed("Play (device hung)", [&] { player.Play(); });
    timed("Stop (device hung)", [&] { player.Stop(); });
    timed("Close", [&] { player.Close(); });
    timed("Open", [&] { player.Open(error); });
    timed("Open again", [&] { player.Open(error); });
    EXPECT_EQ(error, "Sound device default: does not answer");
    std::this_thread::sleep_for(2s);  // the thread caught in the server is left behind
    error.clear();
    timed("Open (a fresh thread)", [&] { player.Open(error); });
    EXPECT_EQ(error, "Sound device default: does not answer");
    EXPECT_LT(longest, 0.6);  // each waits a moment at most (Open a little longer)

    server.Resume();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(player.Open(error)) << error;
    EXPECT_TRUE(player.Play()) << player.LastError();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.LastError(), "");
    EXPECT_GT(player.Position(), 11025u / 4);
    server.Pause();
    std::this_thread::sleep_for(300ms);
    timed("the player's end", [&] { owned.reset(); });
    EXPECT_LT(longest, 0.6);
    server.Resume();
  }
  setenv("PULSE_SERVER", saved.c_str(), 1);
}

// A play handed over while the device thread is held up in a device call (on a busy machine,
// waiting for its turn) is playing from the moment Play returns: what the thread said of the
// sound before is no word on the new one. Keying holds the transmitter on this. The device is
// ALSA's file plugin writing into a pipe that the test drains at about the pace of the sound,
// and then stops draining.
TEST_F(AlsaMediaPlayerTest, APlayTheDeviceThreadHasYetToTakeUpIsPlaying) {
  const std::string fifo = PathOf("device.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);
  std::atomic<bool> draining{true}, done{false};
  std::thread drain([&] {
    char bytes[256];  // every 10 ms: a little faster than 11025 Hz mono takes
    std::optional<std::chrono::steady_clock::time_point> until;
    for (;;) {
      const ssize_t n = draining ? read(reader, bytes, sizeof bytes) : -1;
      // Drained until the device thread, which outlives the player a little, lets the pipe go:
      // writing into a pipe with no reader would end the test with SIGPIPE.
      if (done && !until) until = std::chrono::steady_clock::now() + 10s;
      if (until && (n == 0 || std::chrono::steady_clock::now() > *until)) return;
      std::this_thread::sleep_for(10ms);
    }
  });
  const std::string file = PathOf("short.wav");
  test::WriteToneFile(file, 11025, {{800, 0.3}});
  [&] {  // a lambda, so that a failed assertion still ends the drain below
    TAlsaMediaPlayer player("file:'" + fifo + "',raw");
    player.SetFileName(file);
    std::string error;
    ASSERT_TRUE(player.Open(error)) << error;
    ASSERT_TRUE(player.Play()) << player.LastError();
    ASSERT_TRUE(WaitUntilQuiet(player, 3s));
    // The device is held a little after the sound; its next write waits for the pipe.
    draining = false;
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FALSE(player.SoundEnd()) << "the end of the sound before";
    EXPECT_EQ(player.Position(), 0u);
    draining = true;
    EXPECT_TRUE(WaitUntilQuiet(player, 3s));
    EXPECT_EQ(player.LastError(), "");
    EXPECT_EQ(player.Position(), 3308u);  // the whole file
  }();
  draining = true;
  done = true;
  drain.join();
  close(reader);
}

}  // namespace
}  // namespace varnel
