// The real window keying hamlib's dummy rig through a rigctld of the test's own while the real
// ALSA player plays on the sound server: the transmitter's state read back with rigctl at the
// checkpoints and all the time on a connection of the test's own, and the sink's sound stamped
// as it comes, so that each keying is set against the first and the last sample. The default
// lead and tail; the figures are printed, not judged.
#include <gtest/gtest.h>
#include <signal.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "RealWindow.h"
#include "alsa/AlsaMediaPlayer.h"
#include "alsa/AlsaSoundDevices.h"
#include "hamlib/HamlibPtt.h"
#include "hamlib/HamlibRigDial.h"
#include "settings/BeaconState.h"
#include "support/PttWatch.h"
#include "support/Rigctld.h"
#include "support/SoundServer.h"
#include "ui/MainForm.h"
#include "ui/SignalCloser.h"

namespace varnel {
namespace {

class RigctldWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    ASSERT_TRUE(Rig.Start());
    ASSERT_TRUE(Dir.isValid());
    OldDir = std::filesystem::current_path();
    std::filesystem::current_path(Dir.path().toStdString());
  }
  void TearDown() override {
    Form.reset();
    if (!OldDir.empty()) std::filesystem::current_path(OldDir);
  }

  // The window on a one-minute beacon keyed through the rigctld, created and started; `message`
  // at 1 s dots after the fast identification E. A window still open starts again.
  void StartKeyed(const std::string& message, const std::string& duration = {}) {
    if (!Form) {
      std::ofstream("Varnel.set", std::ios::binary)
          << "S1 TRUE\r\nM1 " << message
          << "\r\nD1 1\r\nCY 60\r\nSR 11025\r\nID E\r\nLV 100\r\nPT rigctld:" << Rig.Address()
          << "\r\n";
      State = TBeaconState{};
      Form = std::make_unique<TMainForm>(State, Dialogs, Player, Clock, Devices, Keying, Dials);
      Form->show();
      QTest::qWait(300);  // the first showing takes the speaker line
      QTest::mouseClick(Button("CreateButton"), Qt::LeftButton);
    }
    ASSERT_TRUE(Button("StartButton")->isEnabled());
    Form->findChild<QLineEdit*>("DurEdit")->setText(QString::fromStdString(duration));
    ASSERT_EQ(Rig.Ptt(), false) << "not keyed before Start";
    QTest::mouseClick(Button("StartButton"), Qt::LeftButton);
    ASSERT_TRUE(State.Playing);
  }
  // The window on `settings`, created, its Start offered 8 to 12 s before a real minute (the
  // player keeps the system clock); returns that minute in UTC milliseconds.
  double CreatedBeforeAMinute(const std::string& settings) {
    std::ofstream("Varnel.set", std::ios::binary) << settings;
    Form = std::make_unique<TMainForm>(State, Dialogs, Player, Clock, Devices, Keying, Dials);
    Form->show();
    QTest::qWait(300);
    QTest::mouseClick(Button("CreateButton"), Qt::LeftButton);
    EXPECT_TRUE(Button("StartButton")->isEnabled());
    while (test::UtcMsNow() % 60000 < 48000 || test::UtcMsNow() % 60000 >= 52000) QTest::qWait(200);
    return static_cast<double>((test::UtcMsNow() / 60000 + 1) * 60000);
  }
  QPushButton* Button(const char* name) {
    return Form->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, ms);
  }
  // Waits until the slot's message sounds, after the identification and the pause the file has
  // before it, and a little more: a stop then cuts a tone.
  bool InTheMessage(const test::TSoundTimes& sound) {
    const bool heard = WaitFor([&] { return sound.Sounds().size() >= 2; }, 10000);
    QTest::qWait(300);
    return heard;
  }
  // The run's keying against its sound: on before the first sample and off after the last,
  // once each; the margins printed as `what` did them.
  static void KeyedAroundTheSound(const std::vector<test::TPttWatch::TChange>& changes,
                                  const std::vector<test::TSoundTimes::TSpan>& sounds,
                                  const char* what) {
    ASSERT_FALSE(sounds.empty()) << "the window sent nothing";
    ASSERT_EQ(changes.size(), 3u) << "off, on once, off once";
    EXPECT_FALSE(changes[0].Keyed);
    const double lead = sounds.front().First - static_cast<double>(changes[1].At);
    const double tail = static_cast<double>(changes[2].At) - sounds.back().Last;
    std::printf(
        "window, %s: keyed %.0f ms before the first sample, unkeyed %.0f ms after the "
        "last (lead and tail 200)\n",
        what, lead, tail);
    EXPECT_GT(lead, 0) << "keyed before the first sample";
    EXPECT_GT(tail, 0) << "unkeyed after the last sample";
  }

  test::TRigctld Rig;
  QTemporaryDir Dir;
  std::filesystem::path OldDir;
  TBeaconState State;
  TNoDialogs Dialogs;
  TShiftedClock Clock;
  TAlsaMediaPlayer Player;
  TAlsaSoundDevices Devices;
  THamlibPttFactory Keying;
  THamlibRigDialFactory Dials;
  std::unique_ptr<TMainForm> Form;
};

TEST_F(RigctldWindow, KeyedFromBeforeTheFirstSampleUntilTheTailAfterStopAndAfterTheDuration) {
  {
    test::TPttWatch watch(Rig.Address());
    test::TSoundTimes sound("beacon");
    ASSERT_NO_FATAL_FAILURE(StartKeyed("T"));
    ASSERT_TRUE(InTheMessage(sound));
    EXPECT_EQ(Rig.Ptt(), true);
    QTest::mouseClick(Button("StartButton"), Qt::LeftButton);  // Stop
    EXPECT_FALSE(State.Playing);
    EXPECT_TRUE(WaitFor([&] { return Rig.Ptt() == false; }));
    KeyedAroundTheSound(watch.Changes(), sound.Sounds(), "Stop");
    const auto reads = watch.ReadTimesUs();
    if (!reads.empty()) {
      auto sorted = reads;
      std::sort(sorted.begin(), sorted.end());
      std::printf("rigctld answers a read in %.2f ms (median of %zu), %.2f ms at most\n",
                  static_cast<double>(sorted[sorted.size() / 2]) / 1000, sorted.size(),
                  static_cast<double>(sorted.back()) / 1000);
    }
  }

  // Started again with a one-minute duration, its end brought on by the clock.
  test::TPttWatch watch(Rig.Address());
  test::TSoundTimes sound("beacon");
  ASSERT_NO_FATAL_FAILURE(StartKeyed("T", "1"));
  ASSERT_TRUE(InTheMessage(sound));
  Clock.Shift += 60;
  ASSERT_TRUE(WaitFor([&] { return !State.Playing; })) << "the duration did not end the run";
  EXPECT_TRUE(WaitFor([&] { return Rig.Ptt() == false; }));
  KeyedAroundTheSound(watch.Changes(), sound.Sounds(), "the duration");
}

// Locked to UTC frames with a keying lead of 2 s: the cycle is handed over early enough for the
// keying, so the transmitter is keyed before the first sample and the cycle's start is not cut.
// Where the first sample left the card against the frame start is printed.
TEST_F(RigctldWindow, LockedToFramesALongLeadKeysBeforeTheFrameStart) {
  // Heard from before the window counts its seconds to the minute: it takes a moment to settle.
  test::TSoundTimes sound("beacon");
  const double frameReal = CreatedBeforeAMinute(
      "S1 TRUE\r\nM1 T\r\nD1 1\r\nCY 60\r\nSR 11025\r\nID E\r\nLV 100\r\nUT TRUE\r\n"
      "PL 2000\r\nPT rigctld:" +
      Rig.Address() + "\r\n");
  ASSERT_FALSE(HasFailure());

  test::TPttWatch watch(Rig.Address());
  QTest::mouseClick(Button("StartButton"), Qt::LeftButton);
  ASSERT_TRUE(State.Playing);
  ASSERT_TRUE(WaitFor([&] { return !sound.Sounds().empty(); }, 15000)) << "nothing sounded";
  QTest::qWait(1000);
  QTest::mouseClick(Button("StartButton"), Qt::LeftButton);  // Stop
  EXPECT_TRUE(WaitFor([&] { return Rig.Ptt() == false; }));
  const auto changes = watch.Changes();
  const auto sounds = sound.Sounds();
  ASSERT_FALSE(sounds.empty());
  ASSERT_GE(changes.size(), 2u);
  const double lead = sounds.front().First - static_cast<double>(changes[1].At);
  std::printf(
      "window locked to frames, lead 2000: keyed %.0f ms before the first sample, which "
      "left the card %+.1f ms from the frame start\n",
      lead, sounds.front().First - frameReal);
  EXPECT_GT(lead, 0) << "keyed before the first sample";
}

// A timetable entry with a dial: the window sets the rig's dial (and USB) before the
// transmission's hand-over, reads it back, and only then keys; during the transmission the rig
// is on that dial. The time from Start to the first sample is printed.
TEST_F(RigctldWindow, ATimetableEntrysDialIsSetBeforeItsTransmissionKeys) {
  ASSERT_TRUE(Rig.SetDial(14'095'600, "LSB"));
  test::TSoundTimes sound("beacon");  // before the count to the minute, as above
  // Start 8 to 12 s before a minute: time enough for the dial's limit and the keying's lead.
  const double minute = CreatedBeforeAMinute(
      "S1 TRUE\r\nM1 T\r\nD1 1\r\nCY 60\r\nSR 11025\r\nID E\r\nLV 100\r\nPT rigctld:" +
      Rig.Address() + "\r\nT1 QRSS 1 0 7.038600\r\n");
  ASSERT_FALSE(HasFailure());

  test::TPttWatch watch(Rig.Address());
  const double started = static_cast<double>(test::UtcMsNow());
  QTest::mouseClick(Button("StartButton"), Qt::LeftButton);
  ASSERT_TRUE(State.Playing);
  ASSERT_TRUE(WaitFor([&] { return !sound.Sounds().empty(); }, 20000)) << "nothing sounded";
  EXPECT_EQ(Rig.Dial(), 7'038'600) << "the transmission on its entry's dial";
  EXPECT_EQ(Rig.Mode(), "USB");
  EXPECT_EQ(Rig.Ptt(), true);
  QTest::mouseClick(Button("StartButton"), Qt::LeftButton);  // Stop
  EXPECT_TRUE(WaitFor([&] { return Rig.Ptt() == false; }));
  const auto changes = watch.Changes();
  const auto sounds = sound.Sounds();
  ASSERT_FALSE(sounds.empty());
  ASSERT_GE(changes.size(), 2u);
  std::printf(
      "window on a timetable with a dial: Start %.1f s before the minute, keyed %.0f ms "
      "before the first sample, which left the card %+.1f ms from the minute\n",
      (minute - started) / 1000, sounds.front().First - static_cast<double>(changes[1].At),
      sounds.front().First - minute);
  EXPECT_GT(sounds.front().First, static_cast<double>(changes[1].At))
      << "keyed before the first sample";
}

TEST_F(RigctldWindow, AFailedPlayUnkeysAndTheNextCycleKeysAndPlaysAgain) {
  // The window on a sound server of the test's own, killed in the middle of a cycle's sound.
  test::TPrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  struct TServerFor {
    std::string Saved = std::getenv("PULSE_SERVER");
    explicit TServerFor(const std::string& address) { setenv("PULSE_SERVER", address.c_str(), 1); }
    ~TServerFor() { setenv("PULSE_SERVER", Saved.c_str(), 1); }
  } serverFor(server.Address());
  // A server just started may take a moment to play on, on a busy machine.
  for (int i = 0; i < 50 && !Devices.Present("default"); ++i) QTest::qWait(100);
  {
    test::TPttWatch watch(Rig.Address());
    auto sound = std::make_unique<test::TSoundTimes>("beacon");
    ASSERT_NO_FATAL_FAILURE(StartKeyed("TTT"));
    ASSERT_TRUE(WaitFor([&] { return !sound->Sounds().empty(); })) << "no sound";
    QTest::qWait(1500);
    ASSERT_EQ(Rig.Ptt(), true);
    sound.reset();
    server.Kill();
    EXPECT_TRUE(WaitFor([&] { return Rig.Ptt() == false; })) << "still keyed after the failure";
    EXPECT_TRUE(State.Playing) << "the run goes on";
    const auto changes = watch.Changes();
    ASSERT_FALSE(changes.empty());
    EXPECT_FALSE(changes.back().Keyed);

    // The server is back by the next cycle: keyed again and heard again.
    ASSERT_TRUE(server.Start());
    sound = std::make_unique<test::TSoundTimes>("beacon");
    Clock.Shift += 60;
    EXPECT_TRUE(WaitFor([&] { return !sound->Sounds().empty(); })) << "the next cycle is silent";
    EXPECT_EQ(Rig.Ptt(), true);
    Form->close();
    EXPECT_EQ(Rig.Ptt(), false) << "unkeyed by the time the window is gone";
  }
}

TEST_F(RigctldWindow, TheCloseAndSigtermUnkeyTheTailAfterTheSoundBeforeTheWindowGoes) {
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal ? "SIGTERM" : "close");
    test::TPttWatch watch(Rig.Address());
    test::TSoundTimes sound("beacon");
    ASSERT_NO_FATAL_FAILURE(StartKeyed("T"));
    TSignalCloser closer(*Form);
    ASSERT_TRUE(InTheMessage(sound));
    ASSERT_EQ(Rig.Ptt(), true);
    if (signal) {
      ::raise(signal);
      ASSERT_TRUE(WaitFor([&] { return !Form->isVisible(); }));
    } else {
      Form->close();
    }
    EXPECT_EQ(Rig.Ptt(), false) << "unkeyed by the time the window is gone";
    KeyedAroundTheSound(watch.Changes(), sound.Sounds(), signal ? "SIGTERM" : "close");
    Form.reset();
  }
}

}  // namespace
}  // namespace varnel
