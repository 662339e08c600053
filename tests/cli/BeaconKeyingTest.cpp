// varnel-cli beacon keying hamlib's dummy rig, served by a rigctld of the test's own, while it
// plays on the sound server: the transmitter's state is read back all the time (an own hamlib
// connection) and at checkpoints with rigctl. Cycles of 10 s on 10 s frames, so each first
// sample is due on a known moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BeaconProcess.h"
#include "support/PttWatch.h"
#include "support/Rigctld.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using WallClock = system_clock;

using test::TPttWatch;

std::int64_t UtcMs() { return test::UtcMsNow(); }

class BeaconKeying : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    ASSERT_TRUE(Rig.Start());
    std::string pattern = (fs::temp_directory_path() / "varnel-keying-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    // A 10 s cycle: the fast identification E from the first sample, then a 2 s tone; the file
    // sounds 5 s.
    std::ofstream(Dir / "Varnel.set", std::ios::binary)
        << "S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nID E\r\nLV 100\r\n";
  }
  void TearDown() override {
    if (!Dir.empty()) {
      std::ifstream log(Dir / "beacon.log");
      std::printf("%s", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
      fs::remove_all(Dir);
    }
  }
  static void SleepUntil(std::int64_t utc) {
    if (const std::int64_t ms = utc - UtcMs(); ms > 0)
      std::this_thread::sleep_for(milliseconds(ms));
  }
  std::vector<std::string> Keyed(std::vector<std::string> more) {
    std::vector<std::string> args{"--frame",    "10",  "--ptt",      "rigctld:" + Rig.Address(),
                                  "--ptt-lead", "300", "--ptt-tail", "250"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  test::TRigctld Rig;
  fs::path Dir;
};

TEST_F(BeaconKeying, AWayThatCannotKeyStopsTheBeaconBeforeAnythingIsSent) {
  const std::string absent = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
  const struct {
    std::string Ptt;
    std::string Said;  // how the message begins
    const char* Why;   // a part of the reason
  } cases[] = {
      {"rigctld:" + absent, "rigctld at " + absent + ": cannot open", "failed to connect"},
      // Connected, but nothing answers: a rigctld stopped as a wedged one stands.
      {"rigctld:" + Rig.Address(), "rigctld at " + Rig.Address() + ": cannot open", "timed out"},
      {"cm108:/dev/hidrawNOSUCH",
       "GPIO 3 of the CM108 at /dev/hidrawNOSUCH: ", "/dev/hidrawNOSUCH does not exist"},
  };
  test::TRecorder recorder("beacon", 11025);
  Rig.Freeze();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ptt);
    const std::size_t mark = recorder.Mark();
    test::TBeacon beacon(Dir, {"--frame", "0", "--ptt", c.Ptt});
    EXPECT_EQ(beacon.End(), 2);
    EXPECT_TRUE(test::FindSounds(recorder.Since(mark), 11025).empty());
    std::ifstream log(Dir / "beacon.log");
    const std::string said(std::istreambuf_iterator<char>(log), {});
    EXPECT_EQ(said.rfind("varnel-cli: cannot key the transmitter: " + c.Said, 0), 0u) << said;
    EXPECT_NE(said.find(c.Why), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(Dir / "Varnel.wav"));
  }
  Rig.Thaw();
}

TEST_F(BeaconKeying, ARigGoneBeforeTheFirstKeyingStopsTheBeaconAndSaysWhyOnce) {
  // The rig answers the start's check and is gone by the first cycle's keying, most of a frame
  // later.
  test::TSoundTimes sound("beacon");
  SleepUntil((UtcMs() / 10000 + 1) * 10000 + 100);
  test::TBeacon beacon(Dir, Keyed({}));
  ASSERT_GT(beacon.FirstStart(), 0);
  Rig.Kill();
  EXPECT_EQ(beacon.End(), 2);
  const std::string log = beacon.Log();
  const std::string why = "rigctld at " + Rig.Address() + ": cannot open";
  std::size_t said = 0;
  for (auto at = log.find(why); at != std::string::npos; at = log.find(why, at + 1)) ++said;
  EXPECT_EQ(said, 1u) << log;
  EXPECT_NE(log.find("\nvarnel-cli: cannot key the transmitter: " + why), std::string::npos) << log;
  EXPECT_EQ(log.find("trying again"), std::string::npos) << log;
  EXPECT_TRUE(sound.Sounds().empty());
}

TEST_F(BeaconKeying, KeyedFromBeforeTheFirstSampleToTheTailAfterTheDuration) {
  TPttWatch watch(Rig.Address());
  test::TSoundTimes sound("beacon");
  ASSERT_EQ(Rig.Ptt(), false);
  // Begun just after a frame start, the run has learnt the rig's answering time by the time it
  // asks for the first cycle's keying.
  SleepUntil((UtcMs() / 10000 + 1) * 10000 + 100);
  // The options stand over the settings' keying.
  std::ofstream(Dir / "Varnel.set", std::ios::binary | std::ios::app)
      << "PT rigctld:127.0.0.1:" << test::FreeLoopbackPort() << "\r\nPL 4000\r\nPR 4000\r\n";
  test::TBeacon beacon(Dir, Keyed({"--duration", "1"}));
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0);
  // Six cycles; the run ends one minute after the first start.
  if (first - UtcMs() > 2500) {
    SleepUntil(first - 2000);
    EXPECT_EQ(Rig.Ptt(), false) << "not keyed seconds early";
  }
  SleepUntil(first + 12000);
  EXPECT_EQ(Rig.Ptt(), true) << "keyed for the whole run, also between the cycles' sounds";
  EXPECT_EQ(beacon.End(), 0);
  const std::int64_t ended = UtcMs();
  EXPECT_EQ(Rig.Ptt(), false);

  const auto changes = watch.Changes();
  ASSERT_EQ(changes.size(), 3u) << "off, on once, off once";
  EXPECT_FALSE(changes[0].Keyed);
  const double lead = static_cast<double>(first - changes[1].At);
  // The run ends in the gap after its last cycle's sound, whose tail is long over: unkeyed then.
  const double afterEnd = static_cast<double>(changes[2].At - (first + 60000));
  std::printf(
      "keyed %.0f ms before the first sample (lead 300), unkeyed %.0f ms after the "
      "run's end\n",
      lead, afterEnd);
  // Keyed before the first sample by the lead and the rig's short answering time (readied at
  // the run's start); a busy machine adds tens of milliseconds.
  EXPECT_GE(lead, 290);
  EXPECT_LE(lead, 420);
  EXPECT_GE(afterEnd, 0);
  EXPECT_LE(afterEnd, 200);
  EXPECT_LE(changes[2].At, ended);
  // The same against the sound as the sink heard it.
  const auto sounds = sound.Sounds();
  ASSERT_FALSE(sounds.empty());
  EXPECT_LT(static_cast<double>(changes[1].At), sounds.front().First);
  EXPECT_GT(static_cast<double>(changes[2].At), sounds.back().Last);
}

TEST_F(BeaconKeying, PerCycleKeyingUnkeysBetweenCyclesAndSigtermUnkeysTheTailAfter) {
  TPttWatch watch(Rig.Address());
  test::TBeacon beacon(Dir, Keyed({"--ptt-per-cycle"}));
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0);
  SleepUntil(first + 7500);  // between the first cycle's sound (5 s) and the second cycle
  EXPECT_EQ(Rig.Ptt(), false);
  SleepUntil(first + 12000);  // in the second cycle's sound
  EXPECT_EQ(Rig.Ptt(), true);
  const std::int64_t signalled = UtcMs();
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  EXPECT_EQ(Rig.Ptt(), false);

  const auto changes = watch.Changes();
  ASSERT_EQ(changes.size(), 5u) << "off, on, off, on, off";
  const double firstOff = static_cast<double>(changes[2].At - (first + 5000));
  const double lastOff = static_cast<double>(changes[4].At - signalled);
  std::printf("first cycle unkeyed %.0f ms after its sound, the run %.0f ms after SIGTERM\n",
              firstOff, lastOff);
  EXPECT_GE(firstOff, 200);  // the tail after the sound, against a sound end known to ~50 ms
  EXPECT_LE(firstOff, 450);
  EXPECT_GE(lastOff, 240);
  EXPECT_LE(lastOff, 700);
}

TEST_F(BeaconKeying, EverySignalThatWouldEndTheBeaconStopsItAsSigtermDoes) {
  // Their default action ends the process where it stands: the transmitter left keyed.
  for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 3}) {
    SCOPED_TRACE(strsignal(signal));
    test::TSoundTimes sound("beacon");
    test::TBeacon beacon(Dir, Keyed({"--frame", "0"}));
    const std::int64_t first = beacon.FirstStart();
    ASSERT_GT(first, 0);
    // In the first cycle's tone, keyed: the start is the keying's and the card's lead away.
    SleepUntil(first);
    for (int i = 0; i < 300 && sound.Sounds().empty(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(Rig.Ptt(), true) << beacon.Log();
    const std::int64_t signalled = UtcMs();
    EXPECT_EQ(beacon.End(signal), 0) << beacon.Log();
    EXPECT_EQ(Rig.Ptt(), false);
    const auto sounds = sound.Sounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_LT(sounds.back().Last, signalled + 500) << "silent at once";
    EXPECT_NE(beacon.Log().find("stopped after 1 cycle"), std::string::npos) << beacon.Log();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Dir)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Varnel.set", "beacon.log"}));
  }
}

TEST_F(BeaconKeying, AnUnkeyingTheRigDoesNotConfirmEndsWithStatus2) {
  test::TBeacon beacon(Dir, Keyed({"--frame", "0"}));
  ASSERT_GT(beacon.FirstStart(), 0);
  for (int i = 0; i < 500 && Rig.Ptt() != true; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(500ms);
  Rig.Freeze();
  const int status = beacon.End(SIGTERM);
  Rig.Thaw();
  EXPECT_EQ(status, 2);
  EXPECT_NE(beacon.Log().find("the transmitter may still be keyed: rigctld at " + Rig.Address()),
            std::string::npos)
      << beacon.Log();
}

TEST_F(BeaconKeying, ARigThatStopsAnsweringSendsNothingAndSaysSoBeforeTheStart) {
  // Keyed for the whole run; the rig stops answering in the first cycle's silence. Its own
  // time-out may have dropped the key by the next cycle: that cycle must not sound.
  test::TSoundTimes sound("beacon");
  test::TBeacon beacon(Dir, Keyed({}));
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0);
  SleepUntil(first + 6000);
  Rig.Freeze();
  std::int64_t said = 0;  // when the log first named the second cycle
  std::string log;
  while (UtcMs() < first + 12000 && said == 0) {
    log = beacon.Log();
    if (log.find(" cycle 2") != std::string::npos) said = UtcMs();
    std::this_thread::sleep_for(10ms);
  }
  SleepUntil(first + 14000);
  Rig.Thaw();
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  log = beacon.Log();

  EXPECT_NE(log.find("cycle 2 not sent: transmitter keying: rigctld at " + Rig.Address() +
                     " did not confirm the keying before the cycle's start"),
            std::string::npos)
      << log;
  EXPECT_GT(said, 0);
  EXPECT_LT(said, first + 10000) << "said before the cycle's start";
  for (const auto& span : sound.Sounds())
    EXPECT_LT(span.Last, first + 9000) << "a sound at " << span.First - first << " ms";
  EXPECT_EQ(Rig.Ptt(), false);
}

TEST_F(BeaconKeying, AFailedPlayUnkeysAndTheRunGoesOn) {
  // The beacon on a sound server of the test's own, killed in the middle of the run.
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  TPttWatch watch(Rig.Address());
  // The keying of the settings file, without options.
  std::ofstream(Dir / "Varnel.set", std::ios::binary | std::ios::app)
      << "PT rigctld:" << Rig.Address() << "\r\nPL 300\r\nPR 250\r\n";
  test::TBeacon beacon(Dir, {"--frame", "10"}, {"PULSE_SERVER=" + server.Address()});
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0);
  SleepUntil(first + 2000);
  ASSERT_EQ(Rig.Ptt(), true);
  const std::int64_t killed = UtcMs();
  server.Kill();
  // The first cycle is cut: said with the moment, and unkeyed the tail after it.
  std::int64_t said = 0;  // when the log first said it
  while (UtcMs() < first + 5000 && said == 0) {
    if (beacon.Log().find(" cut at ") != std::string::npos) said = UtcMs();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GT(said, 0);
  EXPECT_LT(said, killed + 1000) << "said once the sound stopped, not when it would have ended";
  SleepUntil(killed + 1000);
  EXPECT_EQ(Rig.Ptt(), false);
  // The second cycle cannot play, and the run goes on.
  SleepUntil(first + 10000 + 1500);
  EXPECT_EQ(Rig.Ptt(), false);
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  const std::string log = beacon.Log();
  const auto cut = log.find(" cycle 1 cut at ");
  ASSERT_NE(cut, std::string::npos) << log;
  int h = 0, m = 0, sec = 0, ms = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + cut, " cycle 1 cut at %d:%d:%d.%d UTC", &h, &m, &sec, &ms),
            4);
  const std::int64_t at = (h * 3600 + m * 60 + sec) * 1000 + ms;
  const std::int64_t killedOfDay = killed % 86400000;
  EXPECT_GE(at, killedOfDay - 50);
  EXPECT_LE(at, killedOfDay + 300) << log;
  EXPECT_NE(log.find("cycle 2 not sent"), std::string::npos) << log;
}

}  // namespace
}  // namespace varnel
