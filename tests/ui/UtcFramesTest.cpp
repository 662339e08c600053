// "Lock cycles to UTC frames" in the window's menu: kept as the settings' "UT TRUE" line, and
// runs that start their cycles on frame starts through a precise timer.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "UiFixture.h"
#include "ui/EditBox.h"

namespace varnel {
namespace {

class UtcFramesTest : public UiTest {
 protected:
  QAction* Lock() { return ContextAction("LockAction"); }
};

TEST_F(UtcFramesTest, TheMenuEntryIsKeptAsAnOptionalSettingsLine) {
  struct {
    std::vector<std::string> Lines;
    bool Checked;
    bool Toggle;
    bool Written;
  } cases[] = {
      {{"CY 60"}, false, false, false},
      {{"CY 60", "UT TRUE"}, true, false, true},
      {{"CY 60"}, false, true, true},
      {{"CY 60", "UT TRUE"}, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines.size() * 10 + c.Toggle);
    WriteSettings(c.Lines);
    Start();
    EXPECT_EQ(Lock()->text(), "Lock cycles to UTC frames");
    EXPECT_TRUE(Lock()->isCheckable());
    EXPECT_EQ(Lock()->isChecked(), c.Checked);
    if (c.Toggle) Lock()->trigger();
    EXPECT_EQ(State.LockToUtcFrames, c.Written);
    Form->close();
    EXPECT_EQ(ReadFile("Varnel.set").find("UT TRUE\r\n") != std::string::npos, c.Written);
    Form.reset();
  }
}

TEST_F(UtcFramesTest, ALockedRunWaitsForTheFrameStartAndStartsOnIt) {
  Start();
  CreateOneMinuteBeacon();
  Lock()->trigger();

  Clock.Time = DateTimeOf(2025, 12, 16, 12, 0, 7, 300);
  QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
  EXPECT_TRUE(State.Waiting);
  EXPECT_EQ(DateTimeMs(State.StartMoment), DateTimeMs(DateTimeOf(2025, 12, 16, 12, 1, 0)));
  EXPECT_TRUE(Find<QLabel>("InfoLabel")->text().startsWith("start at ")) << "status form";

  Clock.Time = DateTimeOf(2025, 12, 16, 12, 0, 58, 0);
  Form->TimerTimer();  // arms the precise timer for a second before the frame start
  Clock.Time = DateTimeOf(2025, 12, 16, 12, 0, 59, 2);
  QTRY_VERIFY_WITH_TIMEOUT(!State.Waiting, 3000);
  EXPECT_EQ(State.CycleCount, 1);
  const std::int64_t frame = DateTimeMs(DateTimeOf(2025, 12, 16, 12, 1, 0));
  EXPECT_EQ(DateTimeMs(State.RunStart), frame);
  // The player has the frame start ahead, to put the first sample on it.
  EXPECT_EQ(Player.Plays, 0);
  EXPECT_EQ(Player.PlayAtMoments, std::vector{IMediaPlayer::TWallClock::time_point(
                                      std::chrono::milliseconds(frame - 25569 * MsPerDay))});
}

// With a timetable, Start locks the run to UTC without touching the menu's setting, and the
// status line's first line names what sends next.
TEST_F(UtcFramesTest, ATimetableLocksTheRunAndTheStatusNamesWhatSendsNext) {
  Start();
  CreateOneMinuteBeacon();
  State.Timetable[1] = TTimetableEntry{TTransmissionKind::Qrss, 10, 0, std::nullopt};
  Clock.Time = DateTimeOf(2025, 12, 16, 12, 0, 7, 300);
  QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
  EXPECT_TRUE(State.Playing);
  EXPECT_TRUE(State.Waiting);
  EXPECT_FALSE(State.LockToUtcFrames);
  EXPECT_EQ(DateTimeMs(State.StartMoment), DateTimeMs(DateTimeOf(2025, 12, 16, 12, 10, 0)));
  EXPECT_TRUE(Find<QLabel>("InfoLabel")->text().startsWith("QRSS at 12:10:00\n"))
      << Find<QLabel>("InfoLabel")->text().toStdString();
  QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
  EXPECT_FALSE(State.Playing);
  EXPECT_TRUE(Player.IsOpen()) << "the window's own cycle stays ready";
}

}  // namespace
}  // namespace varnel
