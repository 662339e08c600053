// The hamlib adapter against hamlib's dummy rig, served by a rigctld of the test's own and read
// back with rigctl, and its failures against ports that are not there or not what they should be.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hamlib/HamlibPtt.h"
#include "keying/PttCheck.h"
#include "keying/PttLine.h"
#include "support/Rigctld.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test gets a fixture object, and so a rigctld, of its own: a rig left keyed or killed by one
// test does not reach the next.
class HamlibPttTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    ASSERT_TRUE(Rig.Start());
  }
  // A text that does not parse fails the test but still returns a default method, because gtest's
  // ASSERT macros cannot be used in a function that returns a value.
  TPttMethod Method(const std::string& text) {
    std::string error;
    const auto method = ParsePttMethod(text, &error);
    EXPECT_TRUE(method) << error;
    return method.value_or(TPttMethod{});
  }

  test::TRigctld Rig;
};

TEST_F(HamlibPttTest, KeysAndUnkeysThroughRigctldAndThroughARigModelOnAPort) {
  // rigctld's own network model, and the same rig reached as "a rig model on a port" (the NET
  // rigctl model takes host:port as its port), which keys with the rig's PTT command.
  for (const std::string& way : {"rigctld:" + Rig.Address(), "rig:2:" + Rig.Address()}) {
    SCOPED_TRACE(way);
    THamlibPtt ptt(Method(way));
    // The rig has to start unkeyed on each pass, or reading it as keyed below would prove nothing.
    // The second pass relies on the first having left it unkeyed.
    ASSERT_EQ(Rig.Ptt(), false);
    const TPttOutcome opened = ptt.Open();
    ASSERT_TRUE(opened.Ok) << opened.Error;
    ASSERT_TRUE(ptt.SetPtt(true).Ok);
    EXPECT_EQ(Rig.Ptt(), true);
    ASSERT_TRUE(ptt.SetPtt(false).Ok);
    EXPECT_EQ(Rig.Ptt(), false);

    // The state is read from the rig, not remembered: another client keys it meanwhile.
    ASSERT_TRUE(Rig.SetPtt(true));
    bool keyed = false;
    ASSERT_TRUE(ptt.GetPtt(keyed).Ok);
    EXPECT_TRUE(keyed);
    ASSERT_TRUE(Rig.SetPtt(false));
    ptt.Close();
  }
  // The name comes from the method alone: these two adapters are never opened.
  EXPECT_EQ(THamlibPtt(Method("rigctld:" + Rig.Address())).Name(), "rigctld at " + Rig.Address());
  EXPECT_EQ(THamlibPtt(Method("rig:2:" + Rig.Address())).Name(),
            "Hamlib NET rigctl (hamlib model 2) on " + Rig.Address());
}

TEST_F(HamlibPttTest, ARigctldThatKeysNoPttSaysHowToStartIt) {
  // "rigctld -m 1" alone: the dummy rig answers, but has no PTT to read or key.
  test::TRigctld bare;
  ASSERT_TRUE(bare.Start(0, false));
  // Opening succeeds here because the rig does answer; the lack of PTT shows only when the state
  // is read or set.
  THamlibPtt ptt(Method("rigctld:" + bare.Address()));
  const TPttOutcome opened = ptt.Open();
  ASSERT_TRUE(opened.Ok) << opened.Error;
  bool keyed = false;
  // Both calls run while the array is built, in the order written and on the one open connection,
  // so the failed read comes before the attempt to key.
  const std::pair<TPttOutcome, const char*> failures[] = {
      {ptt.GetPtt(keyed), "cannot read the transmitter's state: Feature not available"},
      {ptt.SetPtt(true), "cannot key: Invalid parameter"}};
  for (const auto& [failed, why] : failures) {
    EXPECT_FALSE(failed.Ok);
    EXPECT_NE(failed.Error.find(why), std::string::npos) << failed.Error;
    EXPECT_NE(failed.Error.find("\"rigctld -m 1 -P RIG\""), std::string::npos) << failed.Error;
  }
}

TEST_F(HamlibPttTest, FailuresNameTheRigAndSayWhyWithoutHamlibWritingToStderr) {
  const std::string absent = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
  // /dev/null stands for a path that exists but is neither a serial port nor a CM108, so those
  // cases get past the check for a missing device and fail at a later step. A cm108 way without
  // "@" means GPIO 3; "@4" picks GPIO 4.
  const struct {
    std::string Way;
    const char* Name;  // how the message begins
    const char* Why;   // a part of the reason
  } cases[] = {
      {"rigctld:" + absent, "rigctld at 127.0.0.1:", "failed to connect"},
      {"rigctld:no-such-host.invalid:4532", "rigctld at no-such-host.invalid:4532",
       "cannot get host"},
      {"rig:999999:/dev/ttyUSB0", "hamlib rig model 999999 on /dev/ttyUSB0", "no rig model"},
      {"rig:1035:/dev/null", "Yaesu FT-991 (hamlib model 1035) on /dev/null",
       "Inappropriate ioctl"},
      {"serial:/dev/ttyNOSUCH:rts", "RTS of /dev/ttyNOSUCH", "/dev/ttyNOSUCH does not exist"},
      {"serial:/dev/null:dtr", "DTR of /dev/null", "cannot open"},
      {"cm108:/dev/hidrawNOSUCH", "GPIO 3 of the CM108 at /dev/hidrawNOSUCH",
       "/dev/hidrawNOSUCH does not exist"},
      {"cm108:/dev/null@4", "GPIO 4 of the CM108 at /dev/null", "cannot open PTT device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    THamlibPtt ptt(Method(c.Way));
    // The capture works on the file descriptor, so it also catches what a C library prints. Only
    // Open runs inside it.
    testing::internal::CaptureStderr();
    const TPttOutcome outcome = ptt.Open();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(outcome.Ok);
    EXPECT_FALSE(ptt.IsOpen());
    // rfind from position 0 tests how the message begins; for the absent port the expected start
    // stops before the port number, which differs from run to run.
    EXPECT_EQ(outcome.Error.rfind(c.Name, 0), 0u) << outcome.Error;
    EXPECT_NE(outcome.Error.find(c.Why), std::string::npos) << outcome.Error;
    EXPECT_EQ(printed, "");
  }
}

TEST_F(HamlibPttTest, AWedgedRigctldIsGivenUpWithinAFewSeconds) {
  THamlibPtt ptt(Method("rigctld:" + Rig.Address()));
  Rig.Freeze();
  const auto began = Clock::now();
  const TPttOutcome outcome = ptt.Open();
  // Taken before the thaw, so that the time covers Open alone.
  const auto took = Clock::now() - began;
  Rig.Thaw();
  EXPECT_FALSE(outcome.Ok);
  EXPECT_NE(outcome.Error.find("timed out"), std::string::npos) << outcome.Error;
  EXPECT_LT(took, 4s);  // hamlib's own default would wait 20 s
}

TEST_F(HamlibPttTest, TheLineKeysARigctldThatRestartedOnTheSameConnectionsNextCall) {
  TPttLine line(std::make_unique<THamlibPtt>(Method("rigctld:" + Rig.Address())));
  // A request is carried out in the background, so the tests poll until the line is no longer
  // busy. After 5000 waits of 1 ms it gives up and returns the state as it is, leaving the checks
  // that follow to fail.
  auto settle = [&] {
    for (int i = 0; i < 5000 && line.State(std::chrono::system_clock::now()).Busy; ++i)
      std::this_thread::sleep_for(1ms);
    return line.State(std::chrono::system_clock::now());
  };
  line.Request(true);
  const TPttLineState keyed = settle();
  ASSERT_TRUE(keyed.Keyed) << keyed.Error;
  EXPECT_EQ(Rig.Ptt(), true);

  // rigctld restarts (its dummy rig unkeyed); the line's connection is stale now.
  const int port = Rig.Port();
  Rig.Kill();
  // The same port again, because the line's method still holds the old address.
  ASSERT_TRUE(Rig.Start(port));
  // Shows that the new rig starts unkeyed, so the keyed state read below can only come from the
  // line's second request.
  ASSERT_EQ(Rig.Ptt(), false);
  // The line was already asked to key before the restart. Asking again still has to reach the rig,
  // over a new connection and without reporting an error.
  line.Request(true);
  const TPttLineState state = settle();
  EXPECT_TRUE(state.Error.empty()) << state.Error;
  EXPECT_EQ(Rig.Ptt(), true);
  line.Request(false);
  settle();
  EXPECT_EQ(Rig.Ptt(), false);
}

TEST_F(HamlibPttTest, ACheckSaysWhetherTheRigAnswersAndHowItStandsWithoutKeyingIt) {
  auto answer = [&](const std::string& way, std::chrono::milliseconds limit) {
    // The loop below has no limit of its own: it ends because the check gives a result once the
    // rig answers, fails or exceeds `limit`.
    TPttCheck check(std::make_unique<THamlibPtt>(Method(way)), limit);
    for (;;) {
      if (auto result = check.Result(std::chrono::system_clock::now()))
        return result->Text + (result->Answered ? "" : " (no answer)");
      std::this_thread::sleep_for(5ms);
    }
  };
  const std::string way = "rigctld:" + Rig.Address();
  EXPECT_EQ(answer(way, 5s),
            "rigctld at " + Rig.Address() + " answers; the transmitter is not keyed.");
  EXPECT_EQ(Rig.Ptt(), false);
  ASSERT_TRUE(Rig.SetPtt(true));
  EXPECT_EQ(answer(way, 5s), "rigctld at " + Rig.Address() + " answers; the transmitter is keyed.");
  ASSERT_TRUE(Rig.SetPtt(false));
  EXPECT_EQ(answer("serial:/dev/ttyNOSUCH:rts", 5s),
            "RTS of /dev/ttyNOSUCH: /dev/ttyNOSUCH does not exist (no answer)");

  Rig.Freeze();
  const auto began = Clock::now();
  // The answer is due after 300 ms, although opening a frozen rigctld may take seconds. The
  // measured time includes destroying the check inside `answer`, so that must not wait for the
  // stuck call either.
  EXPECT_EQ(answer(way, 300ms), "rigctld at " + Rig.Address() + " does not answer. (no answer)");
  EXPECT_LT(Clock::now() - began, 1s);
  Rig.Thaw();
}

// Needs no rig, so it is outside the fixture and runs even where rigctld is not installed.
TEST(HamlibRigModels, ListsHamlibsModelsByMakerAndName) {
  const std::vector<TRigModel> models = HamlibRigModels();
  // A loose lower bound, as the number of models varies with the hamlib installed.
  ASSERT_GT(models.size(), 100u);
  bool dummy = false;
  for (const TRigModel& m : models) dummy |= m.Model == 1 && m.Name == "Dummy";
  EXPECT_TRUE(dummy);
  EXPECT_TRUE(std::is_sorted(models.begin(), models.end(),
                             [](const auto& a, const auto& b) { return a.Maker < b.Maker; }));
}

}  // namespace
}  // namespace varnel
