// The window started in a folder where a beacon (varnel-cli) runs: it says so once and edits the
// settings only, which it writes at close for the beacon to take; the beacon's speaker line and
// any Varnel.wav there are not the window's.
#include <unistd.h>

#include <QPushButton>
#include <QTest>

#include "UiFixture.h"
#include "base/FolderLock.h"
#include "ui/TrackBar.h"

namespace varnel {
namespace {

using BeaconFolderTest = UiTest;

TEST_F(BeaconFolderTest, TheWindowEditsTheSettingsOnlyWhereABeaconRuns) {
  WriteSettings({"S1 TRUE", "M1 E", "CY 60", "LV 50"});
  WriteFile("Varnel.wav", "someone else's file");
  // This process stands for the beacon: the lock is the open file's, so the window's look at it
  // finds it held just the same.
  TFolderLockTaking beacon = TakeFolderLock(".");
  ASSERT_TRUE(beacon.Lock) << beacon.Error;
  const std::string pid = std::to_string(::getpid());
  Mixer.Muted = true;  // as the beacon's card may be between its cycles
  const std::uint32_t volumeBefore = Mixer.Volume[0];
  Start();

  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nA beacon (varnel-cli, pid " + pid +
                                   ") runs in this folder: this window edits its settings only, "
                                   "which the beacon takes from its next cycle once the window "
                                   "is closed.");
  const QString why = QString::fromStdString("A beacon runs in this folder (pid " + pid +
                                             "): it sends the settings, this window only edits "
                                             "them");
  for (const char* name : {"CreateButton", "StartButton"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Find<QPushButton>(name)->isEnabled());
    EXPECT_EQ(Find<QPushButton>(name)->toolTip(), why);
  }
  // The level is a setting here, not the beacon's volume.
  Find<TTrackBar>("LevelBar")->setValue(80);
  EXPECT_EQ(State.AudioLevel, 80);
  EXPECT_EQ(Mixer.Volume[0], volumeBefore);
  EXPECT_TRUE(Mixer.Muted);

  Form->close();
  EXPECT_EQ(ReadFile("Varnel.wav"), "someone else's file");
  EXPECT_NE(ReadFile("Varnel.set").find("\r\nLV 80\r\n"), std::string::npos);
  EXPECT_EQ(Mixer.Volume[0], volumeBefore) << "no line taken, none given back";
  EXPECT_TRUE(Mixer.Muted);
  EXPECT_EQ(Dialogs.Errors.size(), 1u) << "said once";
  EXPECT_EQ(FolderLockHolder("."), ::getpid()) << "looked at, never taken";
}

// Without a beacon nothing changes: the stated close still removes the window's wave file.
TEST_F(BeaconFolderTest, WithoutABeaconTheWindowIsAsEver) {
  WriteFile("Varnel.wav", "the window's file");
  Start();
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_TRUE(Find<QPushButton>("CreateButton")->isEnabled());
  EXPECT_EQ(Find<QPushButton>("CreateButton")->toolTip(), "");
  Form->close();
  EXPECT_FALSE(std::filesystem::exists(Path("Varnel.wav")));
}

}  // namespace
}  // namespace varnel
