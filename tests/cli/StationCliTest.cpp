// The beacon's refusals and messages that need no sound server: its wave file never the
// station's settings, an identification that leaves no time refused, and every line it prints
// with its control bytes visible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliFixture.h"

namespace {

using namespace varnel::test;

const std::string TwentySeconds = Settings({"S1 TRUE", "M1 E", "D1 5", "CY 20", "SR 11025"});

// The file the operator names is theirs, and the settings file never one.
TEST_F(Cli, BeaconRefusesToWriteItsWaveOverTheSettings) {
  WriteBytes(Dir / "Varnel.set", TwentySeconds);
  WriteBytes(Dir / "Other.set", TwentySeconds);
  const struct {
    std::vector<std::string> Args;
    std::string Named;
  } cases[] = {
      {{"--wave", "Varnel.set"}, "Varnel.set"},
      {{"--wave", "./Varnel.set"}, "./Varnel.set"},
      {{"--settings", "Other.set", "--wave", "Other.set"}, "Other.set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Named);
    std::vector<std::string> args{"beacon", "--device", "nowhere"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "Cannot write \"" + c.Named + "\": it is the station's settings file\n");
  }
  EXPECT_EQ(ReadBytes(Dir / "Varnel.set"), TwentySeconds);
  EXPECT_EQ(ReadBytes(Dir / "Other.set"), TwentySeconds);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Other.set", "Varnel.set"}));
}

// A named copy goes where its link leads and stays when the beacon ends, here at once for want
// of its sound device; without --wave no file is left at all.
TEST_F(Cli, BeaconKeepsItsNamedCopyThroughALink) {
  WriteBytes(Dir / "Varnel.set", TwentySeconds);
  ASSERT_EQ(Run({"render", "--output", "reference.wav"}).Status, 0);
  fs::create_directory(Dir / "waves");
  fs::create_symlink("waves/kept.wav", Dir / "link.wav");
  const TRun run = Run({"beacon", "--wave", "link.wav", "--device", "nowhere"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(fs::is_symlink(Dir / "link.wav"));
  EXPECT_EQ(ReadBytes(Dir / "waves" / "kept.wav"), ReadBytes(Dir / "reference.wav"));

  fs::remove_all(Dir / "waves");
  fs::remove(Dir / "link.wav");
  EXPECT_EQ(Run({"beacon", "--device", "nowhere"}).Status, 2);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Varnel.set", "reference.wav"}));
}

// The station: 35.7 s of identification in a 20 s cycle would be sent cut at every
// start, keyed all the time, and never a message.
TEST_F(Cli, BeaconRefusesAnIdentificationThatLeavesNoTime) {
  WriteBytes(Dir / "Varnel.set",
             Settings({"S1 TRUE", "M1 E", "CY 20", "SP 8", "ID DL0ABC DL0ABC DL0ABC"}));
  const TRun run = Run({"beacon", "--device", "nowhere"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "The length of the identification exceeds the cycle length !\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"Varnel.set"});
}

// A line feed in a settings value would start a journal line of its own, with a priority the
// file chose; an Escape would drive the terminal.
TEST_F(Cli, BeaconLinesShowControlBytes) {
  WriteBytes(Dir / "Varnel.set", TwentySeconds + "DV rig\n<0>forged \x1b[2J\r\n");
  const TRun run = Run({"beacon"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err,
            "varnel-cli: cannot open sound device \"rig\\x0a<0>forged \\x1b[2J\" to play on\n");
}

}  // namespace
