// What the unattended beacon adds to the Create: its cycle in a file without a name, and the
// refusal of an identification that leaves the messages no time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "synth/CreateCommand.h"
#include "synth/SynthTestSupport.h"

namespace varnel {
namespace {

using namespace test;

TBeaconState OneSlot(std::uint16_t cycleLength, std::uint16_t wpm) {
  TBeaconState state;
  SetDefaults(state);
  state.CycleLength = cycleLength;
  state.Wpm = wpm;
  state.SampleRate = 11025;
  state.Qrss[1].Enabled = true;
  state.Qrss[1].Text = "E";
  return state;
}

// The bytes are the named file's, byte for byte, and no name appears in the folder.
TEST(BeaconCycle, TheUnnamedCycleIsTheWaveFileWithoutAName) {
  TTempDir dir;
  TBeaconState named = OneSlot(30, 15);
  TRecordingHost host;
  ASSERT_EQ(CreateWaveFile(named, "DL0ABC", (dir / "a.wav").string(), host).Result,
            TCreateResult::Done);

  std::string error;
  const auto file = TUnnamedFile::Make(dir.Path.string(), error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Where(), "an unnamed file in " + dir.Path.string());
  TBeaconState unnamed = OneSlot(30, 15);
  // Made twice into one file: the second cycle replaces the first whole.
  ASSERT_EQ(CreateWaveFile(unnamed, "DL0ABCDEF", *file, host).Result, TCreateResult::Done);
  const TCreateOutcome outcome = CreateWaveFile(unnamed, "DL0ABC", *file, host);
  ASSERT_EQ(outcome.Result, TCreateResult::Done) << outcome.Message;
  EXPECT_EQ(ReadBytes(file->PathInProcess()), ReadBytes(dir / "a.wav"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.wav"});

  // Bad input: a folder that is gone puts the file in /tmp instead.
  const auto elsewhere = TUnnamedFile::Make((dir / "gone").string(), error);
  ASSERT_TRUE(elsewhere) << error;
  EXPECT_EQ(elsewhere->Where(), "an unnamed file in /tmp");
}

// The identification, then 3 s of silence, must end before the cycle's last 5 s for a message
// to be sent. At 8 WPM a unit is 0.15 s; "TEST" is 24 units, 3.6 s.
TEST(BeaconCycle, AnIdentificationThatLeavesNoTimeForTheMessagesIsRefused) {
  const struct {
    const char* Why;
    std::uint16_t Cycle;
    std::uint16_t Wpm;
    const char* CwId;
    bool Refused;
  } cases[] = {
      {"35.7 s of identification in a 20 s cycle", 20, 8, "DL0ABC DL0ABC DL0ABC", true},
      {"3.6 s + 3 s of 15 s sending time leaves 8.4 s", 20, 8, "TEST", false},
      {"3.6 s + 3 s of 6 s sending time leaves none", 11, 8, "TEST", true},
      {"3.6 s + 3 s of 7 s leaves 0.4 s", 12, 8, "TEST", false},
      {"no identification", 10, 8, "", false},
      {"characters without Morse send nothing", 10, 8, "+,", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    const TBeaconState state = OneSlot(c.Cycle, c.Wpm);
    const auto refusal = CheckIdentification(state, c.CwId);
    if (c.Refused)
      EXPECT_EQ(refusal, "The length of the identification exceeds the cycle length !");
    else
      EXPECT_EQ(refusal, std::nullopt);
  }

  // The window's Create does not ask: 99000 s of identification at 22050 Hz is refused there
  // only for a file past the format's sizes.
  TTempDir dir;
  TBeaconState state = OneSlot(60, 8);
  state.SampleRate = 22050;
  TRecordingHost host;
  const TCreateOutcome outcome =
      CreateWaveFile(state, std::string(30000, '0'), (dir / "Varnel.wav").string(), host);
  EXPECT_EQ(outcome.Result, TCreateResult::Refused);
  EXPECT_EQ(outcome.Message, "The wave file would be too large !");
}

}  // namespace
}  // namespace varnel
