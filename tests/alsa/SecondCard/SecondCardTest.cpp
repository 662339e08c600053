// The beacon on a second card: the devices ALSA names, the mixer behind each, and sound and
// speaker line on the second sink while the first is left alone, by the player and the speaker
// control and by varnel-cli beacon --device.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "SecondCard.h"
#include "alsa/AlsaMediaPlayer.h"
#include "alsa/AlsaSoundDevices.h"
#include "sound/SpeakerControl.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

// Two snapshots are equal only when the mute flag, the number of channels and each raw volume
// match exactly.
struct TSinkState {
  bool Muted;
  std::vector<long> Volumes;  // raw, 0..65536 for 0..100 %
  bool operator==(const TSinkState&) const = default;
};

// Reads the state out of pactl's printed text, so it depends on the English wording. From
// "front-left: 16384 /  25% /" the pattern takes 16384, the raw number before the first slash.
// Text without a match gives an unmuted state with no volumes.
TSinkState Sink(const std::string& name) {
  TSinkState state;
  state.Muted = test::Shell("pactl get-sink-mute " + name).find("Mute: yes") != std::string::npos;
  const std::string text = test::Shell("pactl get-sink-volume " + name);
  const std::regex channel(R"(([a-z-]+): (\d+) /)");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), channel);
       m != std::sregex_iterator(); ++m)
    state.Volumes.push_back(std::stol((*m)[2]));
  return state;
}

class SecondCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SecondCardReady()) GTEST_SKIP() << "no private sound server";
    // The sinks start out different: the rig muted at 25 %, so that taking its line has to change
    // both mute and volume, and the beacon sink open at 40 %, so that a stray change or sound
    // shows there.
    test::Shell("pactl set-sink-mute beacon 0; pactl set-sink-volume beacon 40%");
    test::Shell("pactl set-sink-mute rig 1; pactl set-sink-volume rig 25%");
  }
  TAlsaSoundDevices Devices;
};

TEST_F(SecondCardTest, DevicesAreListedAndFoundByName) {
  const std::vector<TSoundDevice> devices = Devices.PlaybackDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.front().Name, "default");
  EXPECT_FALSE(devices.front().Description.empty());
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(),
                          [](const TSoundDevice& d) { return d.Name == "rig"; }));

  // Presence and mixer name are separate answers: "gone" has a name but is not present, "null" the
  // other way round. For the hw device the name keeps the card and drops DEV, even though there is
  // no such card.
  const struct {
    const char* Pcm;
    bool Present;
    std::optional<std::string> Mixer;
  } cases[] = {
      {"default", true, "default"},
      {"rig", true, "rig"},
      {"gone", false, "gone"},  // named, but its sink is not there
      {"no-such-device", false, std::nullopt},
      {"hw:CARD=NoSuchCard,DEV=0", false, "hw:NoSuchCard"},
      {"null", true, std::nullopt},  // plays, but has no mixer of its own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pcm);
    EXPECT_EQ(Devices.Present(c.Pcm), c.Present);
    EXPECT_EQ(TAlsaSoundDevices::MixerName(c.Pcm), c.Mixer);
  }
}

TEST_F(SecondCardTest, OnlyTheSecondSinksSpeakerLineIsTakenAndGivenBack) {
  const TSinkState beacon = Sink("beacon"), rig = Sink("rig");
  // Without a muted start, finding the line unmuted after Activate would prove nothing.
  ASSERT_TRUE(rig.Muted);
  TBeaconState state;
  state.SoundcardPresent = Devices.Present("rig");
  state.AudioLevel = 80;
  TSpeakerControl speaker(state, Devices.Mixer("rig"));
  EXPECT_EQ(speaker.Activate(), std::nullopt);
  const TSinkState taken = Sink("rig");
  EXPECT_FALSE(taken.Muted);
  // VolumeForLevel counts to 65535 and the sink to 65536, hence the scaling; the 1 allows for
  // rounding.
  for (const long v : taken.Volumes) EXPECT_NEAR(v, VolumeForLevel(80) * 65536.0 / 65535, 1);
  speaker.LevelChanged(30);
  // Looked at while the rig's line is still held, since a change that Restore undoes would not
  // show at the end.
  EXPECT_EQ(Sink("beacon"), beacon) << "the first sink is never touched";
  speaker.Restore();
  // What comes back is the state from before Activate, muted at 25 %, not the level 80 or 30 set
  // in between.
  EXPECT_EQ(Sink("rig"), rig);
  EXPECT_EQ(Sink("beacon"), beacon);

  // A device without a mixer has no speaker line to take.
  TBeaconState none;
  none.SoundcardPresent = true;
  TSpeakerControl noLine(none, Devices.Mixer("null"));
  EXPECT_EQ(noLine.Activate(),
            std::optional<std::string>(none.AppTitle + "\n\nNo speaker output found !"));
}

TEST_F(SecondCardTest, ThePlayerOnTheSecondSinkSoundsThereAndNotOnTheFirst) {
  // No speaker control runs here, so nothing else would lift the mute and the 25 % from SetUp.
  test::Shell("pactl set-sink-mute rig 0; pactl set-sink-volume rig 100%");
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("varnel-second-" + std::to_string(getpid()) + ".wav"))
                               .string();
  test::WriteToneFile(file, 11025, {{0, 0.2}, {700, 1.0}, {0, 0.2}});
  test::TRecorder onBeacon("beacon", 11025), onRig("rig", 11025);
  const std::size_t beaconMark = onBeacon.Mark(), rigMark = onRig.Mark();

  TAlsaMediaPlayer player("rig");
  player.SetFileName(file);
  std::string error;
  ASSERT_TRUE(player.Open(error)) << error;
  ASSERT_TRUE(player.Play());
  // The file lasts 0.2 + 1.0 + 0.2 = 1.4 s; closing sooner could cut the tone below the length
  // checked.
  std::this_thread::sleep_for(1600ms);
  player.Close();

  const auto rigSounds = test::FindSounds(onRig.Since(rigMark), 11025);
  ASSERT_EQ(rigSounds.size(), 1u);
  EXPECT_NEAR(rigSounds[0].Frequency, 700, 2);  // Hz
  EXPECT_NEAR(rigSounds[0].Length, 1.0, 0.05);  // s
  EXPECT_TRUE(test::FindSounds(onBeacon.Since(beaconMark), 11025).empty());
  std::filesystem::remove(file);
}

TEST_F(SecondCardTest, TheBeaconOnTheSecondDeviceSoundsThereAndTakesOnlyItsSpeakerLine) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("varnel-second-beacon-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 1\r\nCY 10\r\nSR 11025\r\nID E\r\nLV 80\r\n";
  const TSinkState beacon = Sink("beacon"), rig = Sink("rig");
  test::TRecorder onBeacon("beacon", 11025), onRig("rig", 11025);
  const std::size_t beaconMark = onBeacon.Mark(), rigMark = onRig.Mark();

  test::TChild run({VARNEL_CLI, "beacon", "--settings", (dir / "Varnel.set").string(), "--wave",
                    (dir / "Varnel.wav").string(), "--frame", "0", "--device", "rig"},
                   (dir / "beacon.log").string());
  std::this_thread::sleep_for(3000ms);
  const TSinkState taken = Sink("rig");
  EXPECT_FALSE(taken.Muted);
  for (const long v : taken.Volumes) EXPECT_NEAR(v, VolumeForLevel(80) * 65536.0 / 65535, 1);
  EXPECT_EQ(Sink("beacon"), beacon) << "the first sink is never touched";
  // The line is given back as the program ends, so the final states can only be compared after
  // this.
  run.End(SIGTERM);

  // SetUp muted the rig and this test does not open it, so a sound here also shows that the
  // program did.
  EXPECT_FALSE(test::FindSounds(onRig.Since(rigMark), 11025).empty()) << "nothing on the rig";
  EXPECT_TRUE(test::FindSounds(onBeacon.Since(beaconMark), 11025).empty());
  EXPECT_EQ(Sink("rig"), rig) << "the rig's line given back";
  EXPECT_EQ(Sink("beacon"), beacon);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnel
