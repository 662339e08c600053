/*
 * Drives the main window's Create button against a fake player and recorded dialogs, and checks
 * what each outcome leaves behind: the info line, the wave file, the Start and Save buttons and
 * the SettingsChanged flag. The tests put messages straight into the shared State, click, and look
 * at the results at once, since the click returns only when the Create has ended. The player's
 * OnClose hook gives them a foothold in the middle of a Create, after the controls are locked and
 * before the file is finished.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "UiFixture.h"
#include "ui/EditBox.h"

namespace varnel {
namespace {

// Leaves the slot's other settings alone, so the dot length stays at its default. Slots count from
// 1, as the loops over 1 to 8 show.
void Enable(TBeaconState& state, int slot, const std::string& text, std::uint16_t attenuation = 0) {
  state.Qrss[slot].Enabled = true;
  state.Qrss[slot].Text = text;
  state.Qrss[slot].Attenuation = attenuation;  // dB
}

// Starts the window with a one-minute cycle for each test; a test that needs another cycle calls
// SetCycle again before Create.
class CreateTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Start();
    SetCycle("1");  // a short file keeps the tests quick
  }
  // The click on Create leaves the cycle box, so the cycle is set where the user sets it.
  void SetCycle(const char* minutes) {
    auto* box = Find<TEditBox>("CycleEdit");
    box->setText(minutes);
    Leave(box);
  }
  void Create() { QTest::mouseClick(Find("CreateButton"), Qt::LeftButton); }
  QString Info() { return Find<QLabel>("InfoLabel")->text(); }
  bool WaveFileThere() { return std::filesystem::exists(Path("Varnel.wav")); }
  void ExpectUnlocked() {
    EXPECT_TRUE(Find("CreateButton")->isEnabled());
    EXPECT_TRUE(Find("CycleEdit")->isEnabled());
    EXPECT_TRUE(Find("MessageBox")->isEnabled());
  }
};

TEST_F(CreateTest, RefusalsShowTheirMessageAndUnlock) {
  const struct {
    const char* Why;
    std::function<void(TBeaconState&)> Setup;
    const char* Message;
    int PlayerCloses;  // the level check comes after the player has let go of the file
  } cases[] = {
      {"nothing enabled", [](TBeaconState&) {}, "No message(s) !", 0},
      {"sixteen E at 1 s in 60 s", [](TBeaconState& s) { Enable(s, 1, std::string(16, 'E')); },
       "The length of one or more messages exceeds the cycle length !", 0},
      {"five at 0 dB",
       [](TBeaconState& s) {
         for (int n = 1; n <= 5; ++n) Enable(s, n, "E");
       },
       "PEP level (14.0dB) exceeds soundcard limit !", 1},
      {"four at 0 dB and one at 50 dB",
       [](TBeaconState& s) {
         for (int n = 1; n <= 4; ++n) Enable(s, n, "E");
         // Five messages at 0 dB add up to 20 * log10(5) = 14.0 dB. Here the sum is 4 +
         // 10^(-50/20) = 4.003, or 12.05 dB, which prints as 12.0 like the four messages that are
         // accepted below. The limit must therefore be compared before rounding.
         Enable(s, 5, "E", 50);
       },
       "PEP level (12.0dB) exceeds soundcard limit !", 1},
  };
  for (const auto& c : cases) {
    // All cases share one window and one State, so slots enabled by the previous case have to be
    // cleared.
    for (int n = 1; n <= 8; ++n) State.Qrss[n].Enabled = false;
    Find<TEditBox>("CwIdEdit")->setText("DL1ABC");
    c.Setup(State);
    Dialogs.Errors.clear();
    Player.Closes = 0;
    Create();
    ASSERT_EQ(Dialogs.Errors.size(), 1u) << c.Why;
    EXPECT_EQ(Dialogs.Errors[0], std::string("Varnel v1.00\n\n") + c.Message) << c.Why;
    EXPECT_EQ(Info(), "") << c.Why;
    EXPECT_EQ(Player.Closes, c.PlayerCloses) << c.Why;
    EXPECT_FALSE(WaveFileThere()) << c.Why;
    EXPECT_FALSE(Find("StartButton")->isEnabled()) << c.Why;
    ExpectUnlocked();
  }
}

TEST_F(CreateTest, ASuccessfulCreateEnablesStartAndSave) {
  const struct {
    const char* Why;
    std::function<void(TBeaconState&)> Setup;
    const char* Info;
  } cases[] = {
      // Fifteen E at 1 s last exactly the 60-second cycle, which passes.
      {"one at 0 dB", [](TBeaconState& s) { Enable(s, 1, std::string(15, 'E')); },
       "creating file ... done (PEP = 0.0 dB)"},
      {"four at 0 dB",
       [](TBeaconState& s) {
         for (int n = 1; n <= 4; ++n) Enable(s, n, "E");
       },
       "creating file ... done (PEP = 12.0 dB)"},
      {"one at 50 dB", [](TBeaconState& s) { Enable(s, 2, "T", 50); },
       "creating file ... done (PEP = -50.0 dB)"},
  };
  for (const auto& c : cases) {
    for (int n = 1; n <= 8; ++n) State.Qrss[n].Enabled = false;
    c.Setup(State);
    // Set beforehand so that finding it false afterwards proves the Create cleared it.
    State.SettingsChanged = true;
    // Without this flag the checks in the hook would pass unnoticed if the player were never
    // closed.
    bool checkedWhileWriting = false;
    Player.OnClose = [&] {
      // While the file is written: the settings are locked, the level bar and Help stay live.
      checkedWhileWriting = true;
      EXPECT_EQ(Info(), "creating file ...");
      EXPECT_FALSE(Find("CreateButton")->isEnabled());
      EXPECT_FALSE(Find("CycleEdit")->isEnabled());
      EXPECT_FALSE(Find("Msg1Label")->isEnabled());
      EXPECT_TRUE(Find("LevelBar")->isEnabled());
      EXPECT_TRUE(Find("HelpButton")->isEnabled());
    };
    Create();
    // The hook refers to locals of this loop pass, so it must not stay in the player, which
    // outlives them.
    Player.OnClose = nullptr;
    EXPECT_TRUE(checkedWhileWriting) << c.Why;
    EXPECT_TRUE(Dialogs.Errors.empty()) << c.Why;
    EXPECT_EQ(Info(), c.Info) << c.Why;
    EXPECT_TRUE(WaveFileThere()) << c.Why;
    EXPECT_TRUE(Player.Opened) << c.Why;
    EXPECT_TRUE(Find("StartButton")->isEnabled()) << c.Why;
    EXPECT_TRUE(Find("SaveButton")->isEnabled()) << c.Why;
    EXPECT_FALSE(State.SettingsChanged) << c.Why;
    ExpectUnlocked();
  }
}

TEST_F(CreateTest, WithoutASoundCardTheFileIsWrittenButNotPlayable) {
  State.SoundcardPresent = false;
  Enable(State, 1, "E");
  Create();
  EXPECT_EQ(Info(), "creating file ... done (PEP = 0.0 dB)");
  EXPECT_TRUE(WaveFileThere());
  EXPECT_EQ(Player.Opens, 0);
  EXPECT_FALSE(Find("StartButton")->isEnabled());
  // Unlike a player that fails to open, a missing card leaves Save disabled as well.
  EXPECT_FALSE(Find("SaveButton")->isEnabled());
}

TEST_F(CreateTest, APlayerThatCannotOpenLeavesSaveButNotStart) {
  Player.OpenSucceeds = false;
  Enable(State, 1, "E");
  Create();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nCould not open MediaPlayer !");
  EXPECT_EQ(Dialogs.Details[0], "no device");
  EXPECT_FALSE(Find("StartButton")->isEnabled());
  EXPECT_TRUE(Find("SaveButton")->isEnabled());
  EXPECT_EQ(Info(), "creating file ... done (PEP = 0.0 dB)");
  // The file was written from the current settings, so they count as unchanged even though it
  // cannot be played.
  EXPECT_FALSE(State.SettingsChanged);
}

// A directory in the file's place makes every write fail.
TEST_F(CreateTest, AFailedWriteIsReportedAndUnlocks) {
  std::filesystem::create_directory(Path("Varnel.wav"));
  Enable(State, 1, "E");
  State.SettingsChanged = true;
  Create();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_NE(Dialogs.Errors[0].find("Varnel.wav"), std::string::npos) << Dialogs.Errors[0];
  EXPECT_FALSE(Find("StartButton")->isEnabled());
  // No file holds these settings, so the flag must survive the failed Create.
  EXPECT_TRUE(State.SettingsChanged);
  EXPECT_TRUE(Info().startsWith("creating file ..."));
  ExpectUnlocked();
}

// The close arrives from inside the Create click, through the player's hook, so the Create is
// still running when the window goes away.
TEST_F(CreateTest, ClosingTheWindowEndsTheCreateFirst) {
  // Put there so that its absence at the end shows the close removed it.
  WriteFile("Varnel.wav", "an older file");
  SetCycle("99");  // the longest file there is, so the close finds it still being written
  State.SampleRate = 22050;
  Enable(State, 1, "E");
  Player.OnClose = [&] {
    Player.OnClose = nullptr;
    Form->close();
  };
  Create();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(Dialogs.Errors.empty());
  // The Create gave up without opening the player; then the shut-down ran: no wave file, the
  // settings written.
  EXPECT_EQ(Player.Opens, 0);
  EXPECT_FALSE(WaveFileThere());
  // The box is in minutes and the settings file in seconds: 99 * 60 = 5940.
  EXPECT_NE(ReadFile("Varnel.set").find("CY 5940\r\n"), std::string::npos);
}

}  // namespace
}  // namespace varnel
