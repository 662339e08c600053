// The window's runs keying the transmitter (a fake rig, in real time with short leads and
// tails): keyed before the first sample, unkeyed the tail after Stop, the close, a failed play
// or each cycle's sound, and a keying that fails at Start ending the run with nothing sent.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>

#include "UiFixture.h"
#include "ui/EditBox.h"
#include "ui/SignalCloser.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::system_clock;

class KeyingRunTest : public UiTest {
 protected:
  // A one-minute beacon keyed through a rigctld (the fake rig) with a 100 ms lead and a 150 ms
  // tail, created and ready to start.
  void StartReady(std::vector<std::string> extra = {}) {
    std::vector<std::string> lines{
        "PT rigctld:shack-pi:4532", "PL 100", "PR 150", "CY 60", "S1 TRUE", "M1 E"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    WriteSettings(lines);
    Start();
    QTest::mouseClick(Find("CreateButton"), Qt::LeftButton);
    ASSERT_TRUE(Find("StartButton")->isEnabled());
  }
  bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }
};

TEST_F(KeyingRunTest, StartKeysALeadBeforeTheFirstSampleAndStopUnkeysATailAfter) {
  StartReady();
  EXPECT_FALSE(Keying.Rig->IsKeyed()) << "nothing keyed before Start";
  const auto clicked = WallClock::now();
  Click("StartButton");
  EXPECT_TRUE(Player.PlayAtMoments.empty()) << "no sound before the rig has answered";
  ASSERT_TRUE(WaitFor([&] { return !Player.PlayAtMoments.empty(); }));
  EXPECT_TRUE(Keying.Rig->IsKeyed());
  EXPECT_GE(Player.PlayAtMoments[0], clicked + 100ms);
  EXPECT_EQ(Keying.Made, std::vector<std::string>{"rigctld:shack-pi:4532"});

  // The next cycle finds the transmitter keyed and starts at once.
  Tick(60);
  ASSERT_TRUE(WaitFor([&] { return Player.PlayAtMoments.size() == 2; }));

  // The sound cut by Stop still drains the device's buffer: the tail runs from where it ends.
  Player.End = WallClock::now() + 300ms;
  Click("StartButton");
  EXPECT_FALSE(State.Playing);
  EXPECT_TRUE(Keying.Rig->IsKeyed()) << "the tail runs";
  ASSERT_TRUE(WaitFor([&] { return !Keying.Rig->IsKeyed(); }));
  EXPECT_GE(WallClock::now(), *Player.End + 150ms);
}

TEST_F(KeyingRunTest, AKeyingThatFailsAtStartEndsTheRunWithNothingSent) {
  StartReady();
  Keying.Rig->FailOpens(1);
  Click("StartButton");
  ASSERT_TRUE(WaitFor([&] { return !Dialogs.Errors.empty(); }));
  EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nCould not key the transmitter !");
  EXPECT_EQ(Dialogs.Details[0], "fake rig at rigctld:shack-pi:4532: cannot open");
  EXPECT_FALSE(State.Playing);
  EXPECT_EQ(Find<QPushButton>("StartButton")->text(), "Start");
  EXPECT_TRUE(Player.PlayAtMoments.empty());
  EXPECT_EQ(Player.Plays, 0);
  EXPECT_EQ(Find<QLabel>("InfoLabel")->text(), "");

  // The next Start keys again.
  Click("StartButton");
  EXPECT_TRUE(WaitFor([&] { return !Player.PlayAtMoments.empty(); }));
}

TEST_F(KeyingRunTest, CloseAndTheStopSignalsUnkeyBeforeTheWindowGoes) {
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal);
    StartReady();
    TSignalCloser closer(*Form);
    Click("StartButton");
    ASSERT_TRUE(WaitFor([&] { return Keying.Rig->IsKeyed() && !Player.PlayAtMoments.empty(); }));
    if (signal) {
      std::raise(signal);
      ASSERT_TRUE(WaitFor([&] { return !Form->isVisible(); }));
    } else {
      Form->close();
    }
    EXPECT_FALSE(Keying.Rig->IsKeyed()) << "unkeyed by the time the window is gone";
    Form.reset();
    Player = TFakePlayer{};
    State = TBeaconState{};
  }
}

TEST_F(KeyingRunTest, AFailedPlayUnkeysAndTheNextCycleKeysAgain) {
  StartReady();
  Click("StartButton");
  ASSERT_TRUE(WaitFor([&] { return !Player.PlayAtMoments.empty(); }));
  Player.Sounding = true;
  Tick(1);
  // The sound server goes away mid-cycle.
  Player.Sounding = false;
  Player.Error = "Sound device default: does not answer";
  Tick(1);
  ASSERT_TRUE(WaitFor([&] { return !Keying.Rig->IsKeyed(); }));
  EXPECT_TRUE(State.Playing) << "the run goes on";

  Player.Error.clear();
  Tick(58);
  ASSERT_TRUE(WaitFor([&] { return Player.PlayAtMoments.size() == 2; }));
  EXPECT_TRUE(Keying.Rig->IsKeyed());
}

TEST_F(KeyingRunTest, PerCycleKeyingUnkeysAfterEachCyclesSound) {
  StartReady({"PC TRUE"});
  Click("StartButton");
  ASSERT_TRUE(WaitFor([&] { return !Player.PlayAtMoments.empty(); }));
  // The player says where the sound ends: 300 ms from now.
  Player.Sounding = true;
  Player.End = WallClock::now() + 300ms;
  Tick(1);
  QTest::qWait(200);
  EXPECT_TRUE(Keying.Rig->IsKeyed());
  ASSERT_TRUE(WaitFor([&] { return !Keying.Rig->IsKeyed(); }));
  EXPECT_GE(WallClock::now(), *Player.End + 150ms);
  EXPECT_TRUE(State.Playing);

  Player.Sounding = false;
  Tick(59);
  ASSERT_TRUE(WaitFor([&] { return Player.PlayAtMoments.size() == 2; }));
  EXPECT_TRUE(Keying.Rig->IsKeyed());
}

TEST_F(KeyingRunTest, AKeyingThatFailsMidRunSendsNothingAndTheRunGoesOn) {
  StartReady();
  Click("StartButton");
  ASSERT_TRUE(WaitFor([&] { return !Player.PlayAtMoments.empty(); }));
  {
    std::lock_guard lock(Keying.Rig->Mutex);
    Keying.Rig->SetFailures = 2;  // the next cycle's keying and its second try
  }
  testing::internal::CaptureStderr();
  Tick(60);
  QTest::qWait(300);
  Tick(1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(State.Playing);
  // Keyed for the run, yet the rig did not confirm this cycle's keying: it may have dropped it.
  EXPECT_EQ(Player.PlayAtMoments.size(), 1u) << "nothing sent on a keying not confirmed";
  EXPECT_NE(said.find("Transmitter keying: fake rig at rigctld:shack-pi:4532: no answer"),
            std::string::npos)
      << said;
  ASSERT_TRUE(WaitFor([&] { return !Keying.Rig->IsKeyed(); }));

  // The next cycle keys and plays again.
  Tick(59);
  ASSERT_TRUE(WaitFor([&] { return Player.PlayAtMoments.size() == 2; }));
  EXPECT_TRUE(Keying.Rig->IsKeyed());
}

TEST_F(KeyingRunTest, ACycleWhoseKeyingFailsIsNotSentAndTheStatusSaysWhy) {
  StartReady({"PC TRUE"});
  Click("StartButton");
  ASSERT_TRUE(WaitFor([&] { return !Player.PlayAtMoments.empty(); }));
  Player.Sounding = true;
  Player.End = WallClock::now();
  Tick(1);
  ASSERT_TRUE(WaitFor([&] { return !Keying.Rig->IsKeyed(); }));
  Player.Sounding = false;
  {
    std::lock_guard lock(Keying.Rig->Mutex);
    Keying.Rig->SetFailures = 2;  // the keying and its try on a fresh connection
  }
  testing::internal::CaptureStderr();
  Tick(59);
  QTest::qWait(300);
  Tick(1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Player.PlayAtMoments.size(), 1u) << "nothing sent unkeyed";
  // The status line shortens a long reason in its middle; its tooltip has all of it.
  auto* info = Find<QLabel>("InfoLabel");
  EXPECT_TRUE(info->text().contains("Transmitter keying: fake rig")) << info->text().toStdString();
  EXPECT_TRUE(
      info->toolTip().contains("Transmitter keying: fake rig at rigctld:shack-pi:4532: no answer"))
      << info->toolTip().toStdString();
  EXPECT_NE(said.find("Transmitter keying: fake rig"), std::string::npos) << said;

  // The next cycle keys and plays again.
  Tick(59);
  ASSERT_TRUE(WaitFor([&] { return Player.PlayAtMoments.size() == 2; }));
  EXPECT_TRUE(State.Playing);
}

}  // namespace
}  // namespace varnel
