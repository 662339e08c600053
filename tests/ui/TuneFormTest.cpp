// "Tune..." on the window's menu: the tuning tone through the window's player, holding what a
// run holds while it plays and giving the beacon its wave file back after.
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "UiFixture.h"
#include "synth/TuneTone.h"
#include "ui/TuneForm.h"

namespace varnel {
namespace {

// Finds the tuning dialog as a child of the main window. Tune() may be null before the first tune,
// so the tests check it before they read its text or visibility.
class TuneFormTest : public UiTest {
 protected:
  TTuneForm* Tune() const { return Form->findChild<TTuneForm*>(QStringLiteral("TuneForm")); }
  QString TuneText() const {
    return Tune()->findChild<QLabel*>(QStringLiteral("TuneInfoLabel"))->text();
  }
  // Whether the window's menu offers `name` now.
  bool Offered(const char* name) {
    // Opens the menu with a made-up right click, closes it and then reads the entry, so the answer
    // matches what the user would have seen. The window must not block while its menu is open, or
    // hide() would never be reached.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 10),
                            Form->mapToGlobal(QPoint(300, 10)));
    QApplication::sendEvent(Form.get(), &event);
    Find<QMenu>("ContextMenu")->hide();
    return ContextAction(name)->isEnabled();
  }
  // What a run locks, locked or not.
  void ExpectLocked(bool locked) {
    EXPECT_EQ(Find<QPushButton>("StartButton")->isEnabled(), !locked);
    EXPECT_EQ(Find<QPushButton>("CreateButton")->isEnabled(), !locked);
    EXPECT_EQ(Find("MessageBox")->isEnabled(), !locked);
    EXPECT_EQ(Offered("SoundDeviceAction"), !locked);
    EXPECT_EQ(Offered("TuneAction"), !locked);
  }
};

// One player serves both the beacon and the tone, so the test follows its file name: Varnel.wav,
// then the tone's file, then Varnel.wav again, opened and ready. The tone's file must be gone at
// the end.
TEST_F(TuneFormTest, TheToneHoldsThePlayerUntilStopAndTheBeaconsWaveComesBack) {
  Start();
  CreateOneMinuteBeacon();
  ASSERT_TRUE(Player.Opened);
  ASSERT_EQ(Player.FileName, "Varnel.wav");
  EXPECT_EQ(ContextAction("TuneAction")->text(), "Tune...");
  ContextAction("TuneAction")->trigger();

  ASSERT_NE(Tune(), nullptr);
  EXPECT_TRUE(Tune()->isVisible());
  EXPECT_EQ(Player.FileName, TuneWavePath());
  EXPECT_TRUE(std::filesystem::exists(TuneWavePath()));
  EXPECT_EQ(Player.Plays, 1);
  ExpectLocked(true);
  Player.Sounding = true;
  // After the 250 ms wait about 19.75 s remain, which the dialog shows as 20.
  Player.End = std::chrono::system_clock::now() + std::chrono::seconds(20);
  QTest::qWait(250);
  EXPECT_EQ(TuneText(),
            "Tuning: message 1, 800 Hz, peak 0.0 dB over one full-level tone\n20 s left");

  // The player may have been stopped before this point, so only the increase counts.
  const int stops = Player.Stops;
  QTest::mouseClick(Tune()->findChild<QPushButton*>(QStringLiteral("TuneStopButton")),
                    Qt::LeftButton);
  EXPECT_GT(Player.Stops, stops);
  EXPECT_FALSE(Tune()->isVisible());
  EXPECT_EQ(Player.FileName, "Varnel.wav");
  EXPECT_TRUE(Player.Opened);
  EXPECT_FALSE(std::filesystem::exists(TuneWavePath()));
  ExpectLocked(false);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// Nobody clicks Stop here. The first wait runs the event loop while the tone sounds, the second
// after it has gone silent, and the dialog must close by itself.
TEST_F(TuneFormTest, AToneThatPlaysOutEndsTheTuneBeforeAnyCreate) {
  Start();
  State.Qrss[2].Enabled = true;
  ContextAction("TuneAction")->trigger();
  ASSERT_NE(Tune(), nullptr);
  Player.Sounding = true;
  QTest::qWait(250);
  Player.Sounding = false;  // the tone's last sample has left
  QTest::qWait(250);
  EXPECT_FALSE(Tune()->isVisible());
  // No wave file was made yet: Start stays off, Create comes back.
  EXPECT_FALSE(Player.Opened);
  EXPECT_FALSE(Find<QPushButton>("StartButton")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("CreateButton")->isEnabled());
}

TEST_F(TuneFormTest, ABeaconThatCannotSoundPlaysNothingAndSaysWhy) {
  struct TCase {
    const char* Trace;
    bool SlotOn;
    bool Card;
    const char* Said;
  };
  for (const TCase& c : {TCase{"no message enabled", false, true, "No message(s) !"},
                         TCase{"no sound card", true, false, "No soundcard found !"}}) {
    SCOPED_TRACE(c.Trace);
    // Set before Start(), because the start-up sequence probes for the sound device.
    SoundDevicePresent = c.Card;
    Start();
    // Set after Start(), which reads the settings into State.
    State.Qrss[1].Enabled = c.SlotOn;
    // Both passes share Dialogs, so the error of the first would otherwise be counted in the
    // second.
    Dialogs.Errors.clear();
    ContextAction("TuneAction")->trigger();
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(Dialogs.Errors[0], State.AppTitle + "\n\n" + c.Said);
    EXPECT_EQ(Player.Plays, 0);
    EXPECT_TRUE(Tune() == nullptr || !Tune()->isVisible());
    // Destroys the window so that the next pass starts with a new one; State and Player live on.
    Form.reset();
  }
}

}  // namespace
}  // namespace varnel
