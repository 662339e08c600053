#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "UiFixture.h"
#include "morse/Morse.h"
#include "ui/EditBox.h"
#include "ui/HelpForm.h"
#include "ui/MessageForm.h"
#include "ui/SignalCloser.h"
#include "ui/TrackBar.h"

namespace varnel {
namespace {

using ShutDownTest = UiTest;

TEST_F(ShutDownTest, ClosingWritesTheSettingsAndTheNextStartFindsThem) {
  WriteFile("Varnel.wav", "left by a run that did not close");
  Start();
  auto* cycle = Find<TEditBox>("CycleEdit");
  cycle->clear();
  QTest::keyClicks(cycle, "5");
  Leave(cycle);
  auto* id = Find<TEditBox>("CwIdEdit");
  id->setFocus();
  QTest::keyClicks(id, " dl1abc ");  // spaces at both ends survive the round trip
  auto* speed = Find<QComboBox>("WpmBox");
  speed->setCurrentIndex(3);
  QTest::keyClick(speed, Qt::Key_Down);  // 20 WPM
  QTest::keyClick(Find<QComboBox>("SampleRateBox"), Qt::Key_End);
  Find<TTrackBar>("LevelBar")->setValue(70);
  State.Qrss[2] = tQRSS{true, "cq", 12, 2700, 0};
  Form->close();

  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(std::filesystem::exists(Path("Varnel.wav")));
  EXPECT_GE(Player.Closes, 1);
  const std::string written = ReadFile("Varnel.set");
  for (const char* line : {"CY 300\r\n", "SR 22050\r\n", "ID  DL1ABC \r\n", "SP 20\r\n",
                           "LV 70\r\n", "S2 TRUE\r\nM2 cq\r\nD2 12\r\nF2 2700\r\nA2 0\r\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line;

  Form.reset();
  State = TBeaconState{};
  Start();
  EXPECT_EQ(Find<TEditBox>("CycleEdit")->text(), "5");
  EXPECT_EQ(Find<TEditBox>("CwIdEdit")->text(), " DL1ABC ");
  EXPECT_EQ(Find<QComboBox>("WpmBox")->currentText(), "20 WPM");
  EXPECT_EQ(Find<QComboBox>("SampleRateBox")->currentText(), "22050 Hz");
  EXPECT_EQ(Find<TTrackBar>("LevelBar")->value(), 70);
  EXPECT_EQ(State.Qrss[2].Text, "cq");
  EXPECT_EQ(State.Qrss[2].DotLength, 12);
}

// A close right after start-up, before any Create, still writes the defaults.
TEST_F(ShutDownTest, ClosingAtOnceWritesTheDefaults) {
  Start();
  Form->close();
  const std::string written = ReadFile("Varnel.set");
  const std::string firstSlot = "S1 FALSE\r\nM1 \r\nD1 1\r\nF1 800\r\nA1 0\r\nS2 FALSE\r\n";
  EXPECT_EQ(written.substr(0, firstSlot.size()), firstSlot);
  EXPECT_NE(written.find("\r\nCY 180\r\nSR 5512\r\nID \r\nSP 15\r\nLV 50\r\n"), std::string::npos);
}

// A directory in the settings file's place makes the write fail; the close goes on.
TEST_F(ShutDownTest, AFailedSettingsWriteStopsNothing) {
  Start();
  std::filesystem::create_directory(Path("Varnel.set"));
  WriteFile("Varnel.wav", "samples");
  testing::internal::CaptureStderr();
  Form->close();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(std::filesystem::exists(Path("Varnel.wav")));
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_NE(said.find("Cannot write \"Varnel.set\": Is a directory"), std::string::npos) << said;
}

TEST_F(ShutDownTest, TerminationSignalsCloseTheWindowTheSameWay) {
  // Every signal whose default would end the program, which would leave a transmitter keyed.
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 1}) {
    std::filesystem::remove(Path("Varnel.set"));
    Start();
    TSignalCloser closer(*Form);
    std::raise(signal);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->isVisible(); }, 5000)) << signal;
    EXPECT_TRUE(std::filesystem::exists(Path("Varnel.set"))) << signal;
    Form.reset();
  }
}

// A signal while the editor is open answers the editor with Cancel and closes the window.
TEST_F(ShutDownTest, ASignalDuringTheEditorClosesBoth) {
  Start();
  TSignalCloser closer(*Form);
  const bool opened =
      WithModal([this] { QTest::mouseClick(Find("Msg2Label"), Qt::LeftButton); },
                [this] {
                  Form->MessageForm().findChild<TEditBox*>("MsgEdit")->setText("LOST");
                  std::raise(SIGTERM);
                  EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->isVisible(); }, 5000));
                });
  EXPECT_TRUE(opened);
  EXPECT_FALSE(Form->MessageForm().isVisible());
  EXPECT_EQ(State.Qrss[2].Text, "");
  EXPECT_TRUE(std::filesystem::exists(Path("Varnel.set")));
}

TEST_F(ShutDownTest, HelpShowsTheCurrentDirectorysGuideThenTheInstalledThenTheBuiltInOne) {
  Start();
  QTest::mouseClick(Find("HelpButton"), Qt::LeftButton);
  auto* help = Form->findChild<THelpForm*>("HelpForm");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  auto guide = [help] { return help->findChild<QTextBrowser*>("HelpText")->toPlainText(); };
  EXPECT_TRUE(guide().contains("Varnel user guide"));
  EXPECT_EQ(help->findChild<QLabel*>("FolderLabel")->text(),
            QString::fromStdString("Varnel keeps its files in " + State.HomeDir));

  // An installed copy, where the program finds it from its own folder, comes before the
  // built-in one; one in the current directory before both.
  const std::filesystem::path installed = THelpForm::InstalledGuide().toStdString();
  ASSERT_FALSE(std::filesystem::exists(installed)) << installed;
  std::filesystem::create_directories(installed.parent_path());
  std::ofstream(installed) << "<html><body><p>As installed</p></body></html>";
  QTest::mouseClick(Find("HelpButton"), Qt::LeftButton);
  EXPECT_EQ(guide(), "As installed");

  WriteFile("Varnel.hlp", "<html><body><p>Our club's own notes: caf\xE9</p></body></html>");
  QTest::mouseClick(Find("HelpButton"), Qt::LeftButton);
  std::filesystem::remove_all(installed.parent_path().parent_path());
  EXPECT_EQ(guide(), QString::fromLatin1("Our club's own notes: caf\xE9"));

  Form->close();
  EXPECT_FALSE(help->isVisible());
}

// The cycle box acts when it is left; a cycle typed into it just before the close counts too,
// while a box nobody touched leaves the cycle read from the file as it was (150 s shows "2").
TEST_F(ShutDownTest, ACycleTypedButNotLeftIsKeptAtClose) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "typed" : "untouched");
    WriteSettings({"CY 150"});
    Start();
    auto* cycle = Find<TEditBox>("CycleEdit");
    cycle->setFocus();
    if (typed) {
      cycle->selectAll();
      QTest::keyClicks(cycle, "7");
    }
    Form->close();
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_NE(ReadFile("Varnel.set").find(typed ? "\r\nCY 420\r\n" : "\r\nCY 150\r\n"),
              std::string::npos);
    Form.reset();
    State = TBeaconState{};
  }
}

// Qt's edit boxes hold 32767 characters unless told otherwise; the identification from the
// settings file is longer here and must come back whole, measured whole.
TEST_F(ShutDownTest, ALongIdentificationStaysWholeThroughStartUpAndClose) {
  std::string id;
  while (id.size() < 40000) id += "CQ DE PA0XYZ ";
  WriteSettings({"ID " + id, "SP 8"});
  Start();
  EXPECT_EQ(Find<TEditBox>("CwIdEdit")->text().size(), static_cast<qsizetype>(id.size()));
  EXPECT_EQ(State.CwIdLength, CwIdLengthFor(id, 8));
  EXPECT_EQ(CwIdSeconds(id, 8), 63694u) << "beyond 16 bits of Morse units, within 16 bits of s";
  Form->close();
  EXPECT_NE(ReadFile("Varnel.set").find("\r\nID " + id + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace varnel
