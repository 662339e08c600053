// The real window with the real ALSA player and mixer on a sound server of the test's own,
// which the test stops (SIGSTOP) in the middle of a run, as a wedged server hangs: the window
// stays live, and once the server wakes the beacon plays on at the next cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "RealWindow.h"
#include "alsa/AlsaMediaPlayer.h"
#include "alsa/AlsaSoundDevices.h"
#include "clock/DateTime.h"
#include "settings/BeaconState.h"
#include "support/FakePtt.h"
#include "support/FakeRigDial.h"
#include "support/SoundServer.h"
#include "ui/EditBox.h"
#include "ui/MainForm.h"

namespace varnel {
namespace {

// Nanoseconds are divided down so that the fraction survives: 1,500,000 ns gives 1.5, where
// elapsed() would give a whole 1.
double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

TEST(HungSoundServer, TheWindowStaysLiveAndTheBeaconPlaysOnWhenTheServerWakes) {
  test::TPrivateSoundServer server;
  // The skip comes before the environment and the current directory are changed, so it leaves
  // nothing to put back.
  if (!server.Start()) GTEST_SKIP() << "no PulseAudio to start";
  const char* saved = std::getenv("PULSE_SERVER");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string savedServer = saved ? saved : "";
  // Set before the player and the device list exist, so that a connection either of them makes
  // goes to the test's server.
  setenv("PULSE_SERVER", server.Address().c_str(), 1);
  QTemporaryDir dir;
  const auto oldDir = std::filesystem::current_path();
  std::filesystem::current_path(dir.path().toStdString());

  TBeaconState state;
  TNoDialogs dialogs;
  TShiftedClock clock;
  TAlsaMediaPlayer player;
  TAlsaSoundDevices devices;
  TFakePttFactory keying;
  TFakeRigDialFactory dials(std::make_shared<TFakeDialRig>());
  auto form = std::make_unique<TMainForm>(state, dialogs, player, clock, devices, keying, dials);
  form->show();
  QTest::qWait(300);  // the first showing takes the speaker line
  auto* cycle = form->findChild<TEditBox*>("CycleEdit");
  cycle->setText("1");
  // Setting the text alone does not store the cycle; leaving the box does. Focus therefore goes in
  // here and out to the Help button, which makes the cycle 60 s.
  cycle->setFocus();
  form->findChild<QWidget*>("HelpButton")->setFocus();
  // One "E" takes 4 units of 10 s, so its 40 s of sound outlast the 1.5 s wait and the 6 s hang
  // that follow.
  state.Qrss[1] = tQRSS{true, "E", 10, 800, 0};
  QTest::mouseClick(form->findChild<QPushButton*>("CreateButton"), Qt::LeftButton);
  auto* start = form->findChild<QPushButton*>("StartButton");
  ASSERT_TRUE(start->isEnabled());
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(state.Playing);
  QTest::qWait(1500);
  ASSERT_TRUE(player.IsPlaying()) << player.LastError();

  server.Pause();
  auto* info = form->findChild<QLabel*>("InfoLabel");
  QString last = info->text();
  int changes = 0;
  double longestStall = 0;
  QElapsedTimer watch;
  watch.start();
  while (watch.elapsed() < 6000) {
    QElapsedTimer step;
    step.start();
    QTest::qWait(50);
    // qWait runs the event loop for 50 ms, so what a step takes beyond that is time in which some
    // handler held the loop: a step of 430 ms counts as a stall of 380.
    longestStall = std::max(longestStall, Ms(step) - 50);
    if (info->text() != last) {
      ++changes;
      last = info->text();
    }
  }
  std::printf("server stopped: status changed %d times in 6 s, longest stall %.0f ms\n", changes,
              longestStall);
  std::printf("status: %s\n", last.toStdString().c_str());
  // The window's timer ticks once a second, so about six changes are due in 6 s; four leaves slack
  // for a loaded machine.
  EXPECT_GE(changes, 4) << "the status line keeps ticking";
  EXPECT_LT(longestStall, 700);
  EXPECT_TRUE(last.contains("Sound device default")) << last.toStdString();

  QElapsedTimer timer;
  timer.start();
  // The click runs its handler before mouseClick returns, so the timer holds the time the handler
  // blocks the window.
  QTest::mouseClick(start, Qt::LeftButton);  // Stop
  const double stopMs = Ms(timer);
  EXPECT_FALSE(state.Playing);
  timer.restart();
  QTest::mouseClick(start, Qt::LeftButton);  // Start again, still hung
  const double startMs = Ms(timer);
  EXPECT_TRUE(state.Playing);
  std::printf("server stopped: Stop took %.1f ms, Start %.1f ms\n", stopMs, startMs);
  EXPECT_LT(stopMs, 700);
  EXPECT_LT(startMs, 700);

  server.Resume();
  QTest::qWait(1500);
  // The cycle is one minute, so moving the clock by 60 s reaches the next one without waiting for
  // it.
  clock.Shift += 60;  // the next cycle: Rewind and Play
  QTest::qWait(1500);
  EXPECT_EQ(state.CycleCount, 2);
  EXPECT_TRUE(player.IsPlaying()) << player.LastError();
  EXPECT_EQ(player.LastError(), "");
  EXPECT_FALSE(info->text().contains("Sound device")) << info->text().toStdString();

  // Stopped once more, so that the close too has to give up on a server that does not answer.
  server.Pause();
  QTest::qWait(300);
  timer.restart();
  testing::internal::CaptureStderr();
  form->close();
  const std::string said = testing::internal::GetCapturedStderr();
  std::printf("server stopped: the close took %.0f ms\n", Ms(timer));
  EXPECT_LT(Ms(timer), 1500);
  EXPECT_NE(said.find("the speaker line was not put back"), std::string::npos) << said;
  // The window goes first, while the player, clock and state it was built on still exist; those
  // locals are destroyed at the end of the scope, after the server has been woken.
  form.reset();
  server.Resume();
  std::filesystem::current_path(oldDir);
  setenv("PULSE_SERVER", savedServer.c_str(), 1);
}

}  // namespace
}  // namespace varnel
