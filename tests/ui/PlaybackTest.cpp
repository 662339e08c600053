// The window running the beacon: Start, the one-second tick and Stop through the scheduler,
// and the speaker line taken at the first activation, moved by the level bar and given back at
// close.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "UiFixture.h"
#include "sound/SpeakerControl.h"
#include "ui/EditBox.h"
#include "ui/TrackBar.h"

namespace varnel {
namespace {

class PlaybackTest : public UiTest {
 protected:
  QString Info() { return Find<QLabel>("InfoLabel")->text(); }
  QString StartCaption() { return Find<QPushButton>("StartButton")->text(); }
  QTimer* Timer() { return Form->findChild<QTimer*>(QStringLiteral("Timer")); }
  // Only while the window's timer runs.
  void Tick(double seconds) {
    ASSERT_TRUE(Timer()->isActive());
    UiTest::Tick(seconds);
  }
};

TEST_F(PlaybackTest, StartPlaysCycleAfterCycleUntilStop) {
  Start();
  CreateOneMinuteBeacon();
  ASSERT_TRUE(Find("StartButton")->isEnabled());
  ASSERT_TRUE(Player.Opened);

  Click("StartButton");
  EXPECT_TRUE(State.Playing);
  EXPECT_EQ(StartCaption(), "Stop");
  EXPECT_FALSE(Find("CreateButton")->isEnabled());
  EXPECT_FALSE(Find("CycleEdit")->isEnabled());
  EXPECT_TRUE(Find("LevelBar")->isEnabled());
  EXPECT_TRUE(Timer()->isActive());
  EXPECT_EQ(Timer()->interval(), 1000);
  EXPECT_TRUE(Info().startsWith("started at ")) << Info().toStdString();
  EXPECT_TRUE(Info().contains("(cycle 1)\n(")) << Info().toStdString();

  Tick(59.5);
  EXPECT_EQ(State.CycleCount, 1);
  Tick(0.5);  // elapsed equals the cycle: the file starts again
  EXPECT_EQ(State.CycleCount, 2);
  EXPECT_TRUE(Info().contains("(cycle 2)")) << Info().toStdString();

  Click("StartButton");
  EXPECT_FALSE(State.Playing);
  EXPECT_EQ(StartCaption(), "Start");
  EXPECT_EQ(Info(), "");
  EXPECT_FALSE(Timer()->isActive());
  EXPECT_TRUE(Find("CreateButton")->isEnabled());
  EXPECT_TRUE(Find("CycleEdit")->isEnabled());
}

TEST_F(PlaybackTest, ChangedSettingsAskBeforeStarting) {
  Start();
  CreateOneMinuteBeacon();
  Find<TEditBox>("CwIdEdit")->setText("DL1ABC");  // the file no longer matches
  Click("StartButton");
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(
      Dialogs.Questions[0],
      "Varnel v1.00\n\nSETTINGS CHANGED !\nDo you want to start without creating a new file ?");
  EXPECT_FALSE(State.Playing);  // the fake says No
  EXPECT_EQ(StartCaption(), "Start");
}

TEST_F(PlaybackTest, ASpeakerLineTheMixerCannotPutBackIsSaidOnTheTerminal) {
  Start();
  Mixer.Answers = false;  // the sound server hangs
  testing::internal::CaptureStderr();
  Form->close();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_NE(said.find("the speaker line was not put back"), std::string::npos) << said;
}

TEST_F(PlaybackTest, TheSpeakerLineIsTakenAtActivationFollowsTheBarAndComesBackAtClose) {
  Mixer.Muted = true;
  Mixer.Volume = {12345, 23456};
  WriteSettings({"LV 20"});
  Start();
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_FALSE(Mixer.Muted);
  EXPECT_EQ(Mixer.Volume[0], VolumeForLevel(20));
  EXPECT_EQ(Mixer.Volume[1], VolumeForLevel(20));

  auto* bar = Find<TTrackBar>("LevelBar");
  bar->setValue(100);  // as a drag of the thumb would
  EXPECT_EQ(State.AudioLevel, 100);
  EXPECT_EQ(bar->SelEnd(), 100);
  EXPECT_EQ(Mixer.Volume[0], 65535u);

  Form->close();
  EXPECT_TRUE(Mixer.Muted);
  EXPECT_EQ(Mixer.Volume[0], 12345u);
  EXPECT_EQ(Mixer.Volume[1], 23456u);
  EXPECT_NE(ReadFile("Varnel.set").find("LV 100\r\n"), std::string::npos);
}

// A beacon started before its sound server: "No soundcard found !" at the first showing, and
// the card is looked for again at each Create; once found, the speaker line is taken then.
TEST_F(PlaybackTest, ASoundCardFoundAtCreateIsUsedFromThere) {
  SoundDevicePresent = false;
  Mixer.Muted = true;
  WriteSettings({"LV 30"});
  Start();
  ASSERT_EQ(Dialogs.Errors, std::vector<std::string>{"Varnel v1.00\n\nNo soundcard found !"});
  CreateOneMinuteBeacon();
  EXPECT_FALSE(Find("StartButton")->isEnabled());
  EXPECT_TRUE(Mixer.Muted);

  SoundDevicePresent = true;  // the sound server is up now
  QTest::mouseClick(Find("CreateButton"), Qt::LeftButton);
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_TRUE(State.SoundcardPresent);
  EXPECT_TRUE(Find("StartButton")->isEnabled());
  EXPECT_EQ(Player.Opens, 1);
  EXPECT_FALSE(Mixer.Muted);
  EXPECT_EQ(Mixer.Volume[0], VolumeForLevel(30));
  Form->close();
  EXPECT_TRUE(Mixer.Muted);
  EXPECT_EQ(Mixer.Volume[0], 40000u);
}

// The player's reason takes the status text's second line while it fails; a reason too long
// for the line gives way in its middle, the time stays at its end, and the whole text is the
// label's tooltip.
TEST_F(PlaybackTest, APlayFailureShowsInTheStatusLine) {
  Start();
  CreateOneMinuteBeacon();
  Player.Error = "Wave file Varnel.wav: cut short since it was opened";
  testing::internal::CaptureStderr();
  Click("StartButton");
  Tick(1);
  const std::string said = testing::internal::GetCapturedStderr();
  const QStringList lines = Info().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("started at ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("Wave file Varnel.wav")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(")")) << lines[1].toStdString();
  auto* label = Find<QLabel>("InfoLabel");
  EXPECT_LE(label->fontMetrics().horizontalAdvance(lines[1]), label->width());
  if (lines[1].contains(QChar(0x2026))) {
    EXPECT_TRUE(label->toolTip().contains("cut short since it was opened"));
  }
  EXPECT_EQ(said, "varnel: no sound: " + Player.Error + "\n");

  Player.Error.clear();
  Tick(1);
  EXPECT_TRUE(Info().contains("\n(")) << Info().toStdString();
  EXPECT_EQ(label->toolTip(), "");
}

TEST_F(PlaybackTest, WithoutASoundCardTheMessageShowsAndStartStaysOff) {
  const struct {
    const char* Why;
    bool Device;
    TLine Line;
    const char* Message;
  } cases[] = {
      {"no playback device", false, TLine::Stereo, "No soundcard found !"},
      {"no speaker line", true, TLine::None, "No speaker output found !"},
      {"a line without mute", true, TLine::NoMute, "No speaker output found !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    SoundDevicePresent = c.Device;
    Mixer = TFakeMixer(c.Line);
    Mixer.Muted = true;
    Dialogs.Errors.clear();
    Start();
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(Dialogs.Errors[0], std::string("Varnel v1.00\n\n") + c.Message);
    EXPECT_FALSE(State.SoundcardPresent);
    CreateOneMinuteBeacon();
    EXPECT_EQ(Info(), "creating file ... done (PEP = 0.0 dB)");
    EXPECT_FALSE(Find("StartButton")->isEnabled());
    EXPECT_FALSE(Find("SaveButton")->isEnabled());
    EXPECT_EQ(Player.Opens, 0);
    Form->close();
    EXPECT_TRUE(Mixer.Muted) << "nothing to put back, nothing touched";
    Form.reset();
  }
}

}  // namespace
}  // namespace varnel
