/*
 * Plays generated tone files through AlsaMediaPlayer, records the sink they sound on and compares
 * the sounds found there with what the file holds. A sound test writes its file, opens it, marks
 * the recording, plays, waits for quiet and then looks at what was recorded since the mark. The
 * recorder is shared by the whole suite, so the mark is what keeps one test's sounds apart from
 * those before it. Without the private sound server these tests are skipped, while the test of
 * refused files runs on the plain fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "SoundServer.h"
#include "playback/AlsaMediaPlayer.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using test::TSound;

class AlsaMediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    Dir = std::filesystem::temp_directory_path() / ("varnel-player-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
  }
  // This runs after a skipped SetUp too, when Dir is still empty; remove_all then finds nothing to
  // remove and does not throw.
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string PathOf(const char* name) const { return (Dir / name).string(); }

  // The beacon sink at full volume, so what is recorded has the file's own level.
  static void FullVolume() {
    test::Shell("pactl set-sink-mute beacon 0; pactl set-sink-volume beacon 100%");
  }
  // Play returns while the sound goes on, so the tests poll for its end. The limit turns a player
  // that never finishes into a failed check instead of a hanging test.
  static bool WaitUntilQuiet(const AlsaMediaPlayer& player, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (player.IsPlaying() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    // Asked once more after the loop, so a file that ended during the last sleep still counts as
    // quiet.
    return !player.IsPlaying();
  }

  std::filesystem::path Dir;
};

// Tests that play: they need the private sound server of the test command, and share one
// recording of its sink.
class AlsaMediaPlayerSoundTest : public AlsaMediaPlayerTest {
 protected:
  static void SetUpTestSuite() {
    // Recorder stays null without a server, and SetUp takes that as its sign to skip.
    if (test::SoundServerRunning()) Recorder = std::make_unique<test::TRecorder>("beacon", 11025);
  }
  static void TearDownTestSuite() { Recorder.reset(); }
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so no directory is made and the test body does not
    // run.
    if (!Recorder) GTEST_SKIP() << "no private sound server";
    AlsaMediaPlayerTest::SetUp();
  }
  // What the sink played since `mark`.
  static std::vector<TSound> SoundsSince(std::size_t mark) {
    // The rate must be the one that the recorder was made with.
    return test::FindSounds(Recorder->Since(mark), 11025);
  }

  static std::unique_ptr<test::TRecorder> Recorder;
};

std::unique_ptr<test::TRecorder> AlsaMediaPlayerSoundTest::Recorder;

TEST_F(AlsaMediaPlayerSoundTest, RecordedSoundMatchesTheFile) {
  FullVolume();
  const std::string file = PathOf("tones.wav");
  // A frequency of 0 is silence. The second tone therefore starts 0.3 + 0.2 = 0.5 s after the
  // first, which the check on the two starts relies on.
  test::WriteToneFile(file, 11025, {{700, 0.3}, {0, 0.2}, {1200, 0.5}, {0, 0.1}});
  AlsaMediaPlayer player;
  player.SetFileName(file);
  std::string error;
  ASSERT_TRUE(player.Open(error)) << error;

  // The mark is taken before Play, so the beginning of the first tone cannot be missed.
  const std::size_t mark = Recorder->Mark();
  ASSERT_TRUE(player.Play()) << player.LastError();
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(WaitUntilQuiet(player, 5s));
  const std::vector<TSound> sounds = SoundsSince(mark);

  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NEAR(sounds[0].Frequency, 700, 7);  // 1 %
  EXPECT_NEAR(sounds[0].Length, 0.3, 0.03);
  // Only the distance between the starts is checked, since the delay from the mark to the first
  // sound is not known.
  EXPECT_NEAR(sounds[1].Start - sounds[0].Start, 0.5, 0.02);
  EXPECT_NEAR(sounds[1].Frequency, 1200, 12);
  EXPECT_NEAR(sounds[1].Length, 0.5, 0.03);
  // The RMS of a sine is its peak divided by the root of two, here 8000 / 1.414 = 5657.
  for (const TSound& s : sounds) EXPECT_NEAR(s.Rms, 8000 / std::sqrt(2.0), 400);  // 7 %
  // Position counts samples: the 44 bytes of header are taken off and each mono sample is 2 bytes.
  EXPECT_EQ(player.Position(), (std::filesystem::file_size(file) - 44) / 2);      // at the end
}

TEST_F(AlsaMediaPlayerSoundTest, StopKeepsThePositionRewindAndTheEndStartOver) {
  FullVolume();
  const std::string file = PathOf("second.wav");
  // The rate differs from the recorder's 11025 on purpose: played at that rate, the 900 Hz tone
  // would come out at 450 Hz.
  test::WriteToneFile(file, 22050, {{900, 1.0}});
  using TSteps = std::function<void(AlsaMediaPlayer&)>;
  struct TCase {
    const char* Name;
    TSteps Steps;
    // Seconds of tone: in all, and in the second sound (-1: depends on how long the first
    // Play ran, which the test's timing does not pin down).
    double Total, Second;
  } cases[] = {
      {"stop, play again: goes on where it stopped",
       [](AlsaMediaPlayer& p) {
         p.Play();
         // However much of the tone is heard before Stop, the second Play brings the rest, so the
         // two lengths still add up to 1.0 s.
         std::this_thread::sleep_for(400ms);
         p.Stop();
         // This pause splits the recording into two sounds; the gap check below wants at least
         // 0.25 s of it.
         std::this_thread::sleep_for(300ms);
         p.Play();
       },
       1.0, -1},
      {"stop, rewind, play: from the start",
       [](AlsaMediaPlayer& p) {
         p.Play();
         std::this_thread::sleep_for(400ms);
         p.Stop();
         p.Rewind();
         std::this_thread::sleep_for(300ms);
         p.Play();
       },
       -1, 1.0},
      {"play at the end: from the start",
       [](AlsaMediaPlayer& p) {
         p.Play();
         // The file must have ended by itself here, so that the next Play meets the position at
         // the end and gives a second full tone: 2.0 s in all.
         WaitUntilQuiet(p, 3s);
         std::this_thread::sleep_for(300ms);
         p.Play();
       },
       2.0, 1.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    AlsaMediaPlayer player;
    player.SetFileName(file);
    std::string error;
    ASSERT_TRUE(player.Open(error)) << error;
    const std::size_t mark = Recorder->Mark();
    c.Steps(player);
    ASSERT_TRUE(WaitUntilQuiet(player, 4s));
    const std::vector<TSound> sounds = SoundsSince(mark);
    ASSERT_EQ(sounds.size(), 2u);
    // The gap runs from the end of the first sound to the start of the second.
    EXPECT_GE(sounds[1].Start - sounds[0].Start - sounds[0].Length, 0.25);  // Stop stopped
    // A negative value means that the case makes no claim about this length.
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
  FullVolume();
  const std::string file = PathOf("cycle.wav");
  test::WriteToneFile(file, 11025, {{600, 0.8}, {0, 0.2}, {1000, 0.4}});
  AlsaMediaPlayer player;
  player.SetFileName(file);
  std::string error;
  ASSERT_TRUE(player.Open(error)) << error;
  const std::size_t mark = Recorder->Mark();
  player.Play();
  // 400 ms falls inside the 0.8 s of 600 Hz, so the rewind cuts that tone and not the silence or
  // the 1000 Hz part.
  std::this_thread::sleep_for(400ms);
  player.Rewind();
  EXPECT_EQ(player.Position(), 0u);
  player.Play();
  ASSERT_TRUE(WaitUntilQuiet(player, 3s));
  const std::vector<TSound> sounds = SoundsSince(mark);
  // The cut and the restarted 600 Hz tone may be found as one sound or as several, so only a
  // minimum is asked for.
  ASSERT_GE(sounds.size(), 2u);
  // The 1000 Hz part came once, whole, and the 600 Hz part sounded more than once over.
  EXPECT_NEAR(sounds.back().Frequency, 1000, 10);
  EXPECT_NEAR(sounds.back().Length, 0.4, 0.03);
  double low = 0;
  for (const TSound& s : sounds)
    if (std::abs(s.Frequency - 600) < 6) low += s.Length;
  // About 0.4 s before the rewind and the full 0.8 s after it make 1.2 s. A single pass would give
  // 0.8 and two whole ones 1.6, both outside these limits.
  EXPECT_GT(low, 0.9);
  EXPECT_LT(low, 1.25);
}

TEST_F(AlsaMediaPlayerTest, FilesItCannotPlayAreRefusedNamingTheFile) {
  const std::string stereo = PathOf("stereo.wav");
  test::WriteToneFile(stereo, 11025, {{700, 0.1}});
  {
    // Opened for reading as well as writing, because writing alone would empty the file.
    std::fstream patch(stereo, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 22 is the low byte of the channel count in the WAVE header; the rest of the file stays
    // valid.
    patch.seekp(22);
    patch.put(2);  // two channels
  }
  const std::string text = PathOf("text.wav");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // player opens it.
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
    AlsaMediaPlayer player;
    player.SetFileName(good);
    std::string error;
    // A good file is opened first, so that the refusal must also give up a file already held.
    ASSERT_TRUE(player.Open(error));
    player.SetFileName(c.File);
    EXPECT_FALSE(player.Open(error));  // and the good file is closed
    EXPECT_EQ(error, c.Error);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.Stop());
    EXPECT_FALSE(player.Rewind());
    // Closing must do no harm with no file open, and again when repeated.
    player.Close();
    player.Close();
  }
}

TEST_F(AlsaMediaPlayerSoundTest, CloseReleasesTheFileWhilePlaying) {
  const std::string file = PathOf("long.wav");
  test::WriteToneFile(file, 5512, {{800, 3.0}});
  AlsaMediaPlayer player;
  player.SetFileName(file);
  std::string error;
  ASSERT_TRUE(player.Open(error)) << error;
  ASSERT_TRUE(player.Play()) << player.LastError();
  // The tone lasts 3 s, so Close comes in the middle of playing.
  std::this_thread::sleep_for(200ms);
  player.Close();
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(player.IsOpen());
  // The list shows the target of every open descriptor, so it proves more than IsOpen does. The
  // process id is written out because /proc/self would be the ls command itself.
  const std::string fd = test::Shell("ls -l /proc/" + std::to_string(getpid()) + "/fd");
  EXPECT_EQ(fd.find("long.wav"), std::string::npos);
}

// The sound server dies under a playing file and comes back: the player reports the loss and
// the next Play after the return plays again.
TEST_F(AlsaMediaPlayerSoundTest, SurvivesTheSoundServerGoingAndComingBack) {
  // A server of its own can be killed without taking down the one that the shared recorder listens
  // to.
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  const std::string saved = std::getenv("PULSE_SERVER");
  // Set before the player is opened, so that it connects to the private server. It is not set
  // again after the restart, so the second Start has to come up at the same address.
  setenv("PULSE_SERVER", server.Address().c_str(), 1);

  const std::string file = PathOf("beacon.wav");
  test::WriteToneFile(file, 11025, {{800, 5.0}});
  AlsaMediaPlayer player;
  player.SetFileName(file);
  std::string error;
  EXPECT_TRUE(player.Open(error)) << error;
  EXPECT_TRUE(player.Play()) << player.LastError();
  std::this_thread::sleep_for(300ms);
  server.Kill();
  EXPECT_TRUE(WaitUntilQuiet(player, 5s));
  // The 5 s file would also end by itself 4.7 s after the kill, so quiet alone proves little; the
  // error shows that the device was lost.
  EXPECT_NE(player.LastError().find("Sound device default"), std::string::npos);
  EXPECT_FALSE(player.Play());
  EXPECT_NE(player.LastError().find("Sound device default: cannot open"), std::string::npos)
      << player.LastError();
  // The loss leaves the file open: Stop and Rewind still succeed, unlike after a refused Open.
  EXPECT_TRUE(player.Stop());
  EXPECT_TRUE(player.Rewind());

  ASSERT_TRUE(server.Start());
  // The same player goes on without a new Open.
  EXPECT_TRUE(player.Play()) << player.LastError();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(player.IsPlaying());
  player.Close();
  setenv("PULSE_SERVER", saved.c_str(), 1);
}

}  // namespace
}  // namespace varnel
