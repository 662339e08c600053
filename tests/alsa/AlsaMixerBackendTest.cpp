#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "alsa/AlsaMixerBackend.h"
#include "alsa/SoundcardPresent.h"
#include "sound/SpeakerControl.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

bool SinkMuted(const std::string& sink) {
  return test::Shell("pactl get-sink-mute " + sink).find("Mute: yes") != std::string::npos;
}

// The raw volume of each channel, 0..65536 for 0..100 %.
std::vector<long> SinkVolumes(const std::string& sink) {
  const std::string text = test::Shell("pactl get-sink-volume " + sink);
  const std::regex channel(R"(([a-z-]+): (\d+) /)");
  std::vector<long> volumes;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), channel);
       m != std::sregex_iterator(); ++m)
    volumes.push_back(std::stol((*m)[2]));
  return volumes;
}

// A one-channel null sink made the default for a test, and gone again after it.
class TMonoSink {
 public:
  TMonoSink() {
    Module = test::Shell("pactl load-module module-null-sink sink_name=varnel_mono channels=1");
    test::Shell("pactl set-default-sink varnel_mono");
  }
  ~TMonoSink() { test::Shell("pactl set-default-sink beacon; pactl unload-module " + Module); }

 private:
  std::string Module;
};

TEST(TAlsaMixerBackend, TakesOverTheSpeakerLineFollowsTheLevelAndGivesItBack) {
  if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
  struct TCase {
    const char* Name;
    bool Mono;
    bool Muted;          // before the program
    const char* Volume;  // before the program, as pactl takes it
    std::uint16_t Level, NextLevel;
  } cases[] = {
      {"a muted line", false, true, "30%", 70, 20},
      {"at exactly half, level 0", false, false, "50%", 0, 100},
      {"uneven channels", false, true, "20% 60%", 50, 1},
      {"a mono line", true, true, "45%", 100, 35},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TMonoSink> mono;
    if (c.Mono) mono = std::make_unique<TMonoSink>();
    const std::string sink = c.Mono ? "varnel_mono" : "beacon";
    test::Shell("pactl set-sink-mute " + sink + (c.Muted ? " 1" : " 0") +
                "; pactl set-sink-volume " + sink + " " + c.Volume);
    const std::vector<long> before = SinkVolumes(sink);
    ASSERT_EQ(before.size(), c.Mono ? 1u : 2u);

    TBeaconState state;
    state.SoundcardPresent = SoundcardPresent();
    ASSERT_TRUE(state.SoundcardPresent);
    state.AudioLevel = c.Level;
    TAlsaMixerBackend mixer;
    TSpeakerControl speaker(state, mixer);
    EXPECT_EQ(speaker.Activate(), std::nullopt);
    EXPECT_FALSE(SinkMuted(sink));
    for (const long v : SinkVolumes(sink))  // the element spans 0..65536
      EXPECT_NEAR(v, VolumeForLevel(c.Level) * 65536.0 / 65535, 1);

    speaker.LevelChanged(c.NextLevel);
    for (const long v : SinkVolumes(sink))
      EXPECT_NEAR(v, VolumeForLevel(c.NextLevel) * 65536.0 / 65535, 1);

    speaker.Restore();
    EXPECT_EQ(SinkMuted(sink), c.Muted);
    EXPECT_EQ(SinkVolumes(sink), before);
  }
}

TEST(TAlsaMixerBackend, FindsTheSpeakerLineAgainWhenTheSoundServerComesBack) {
  if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  const std::string saved = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", server.Address().c_str(), 1);

  TBeaconState state;
  state.SoundcardPresent = true;
  TAlsaMixerBackend mixer;
  TSpeakerControl speaker(state, mixer);
  EXPECT_EQ(speaker.Activate(), std::nullopt);
  server.Kill();
  speaker.LevelChanged(80);  // finds no line, changes nothing, and says nothing
  ASSERT_TRUE(server.Start());
  speaker.LevelChanged(20);
  EXPECT_EQ(SinkVolumes("beacon"), (std::vector<long>{13107, 13107}));

  // Back muted at full volume, as a restarted server may come: the next look at the line
  // (each tick of a run) finds the mixer opened afresh and sets the level again.
  server.Kill();
  ASSERT_TRUE(server.Start());
  test::Shell("pactl set-sink-mute beacon 1; pactl set-sink-volume beacon 100%");
  speaker.Refresh();
  EXPECT_FALSE(SinkMuted("beacon"));
  EXPECT_EQ(SinkVolumes("beacon"), (std::vector<long>{13107, 13107}));
  test::Shell("pactl set-sink-volume beacon 50%");
  speaker.Refresh();  // the same server: what the user set stays
  EXPECT_EQ(SinkVolumes("beacon"), (std::vector<long>{32768, 32768}));
  setenv("PULSE_SERVER", saved.c_str(), 1);
}

// In a process of its own: the default device as `asoundrc` makes it, with no sound server
// reachable; prints what the window would show at activation.
[[noreturn]] void ActivateWithout(const std::string& asoundrc) {
  const std::string home = "/tmp/varnel-home-" + std::to_string(getpid());
  std::filesystem::create_directories(home);
  std::ofstream(home + "/.asoundrc") << asoundrc;
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  setenv("PULSE_SERVER", "unix:/nonexistent/varnel/native", 1);

  TBeaconState state;
  state.SoundcardPresent = SoundcardPresent();
  TAlsaMixerBackend mixer;
  TSpeakerControl speaker(state, mixer);
  const auto message = speaker.Activate();
  std::fprintf(stderr, "present %d: %s\n", state.SoundcardPresent ? 1 : 0,
               message ? message->c_str() : "none");
  std::filesystem::remove_all(home);
  std::exit(0);
}

TEST(NoSoundServer, ActivationShowsWhichPartIsMissing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ActivateWithout("pcm.!default { type pulse }\nctl.!default { type pulse }\n"),
              ::testing::ExitedWithCode(0), "present 0: Varnel v1.00\n\nNo soundcard found !");
  // A device to play on whose card has no mixer.
  EXPECT_EXIT(ActivateWithout("pcm.!default { type null }\nctl.!default { type hw card 42 }\n"),
              ::testing::ExitedWithCode(0), "present 0: Varnel v1.00\n\nNo speaker output found !");
}

}  // namespace
}  // namespace varnel
