#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock/Clock.h"
#include "clock/DateTime.h"
#include "settings/BeaconState.h"
#include "sound/MediaPlayer.h"
#include "support/FakeMixer.h"
#include "support/FakePlayer.h"
#include "support/FakePtt.h"
#include "support/FakeRigDial.h"
#include "support/FakeSoundDevices.h"
#include "ui/Dialogs.h"
#include "ui/MainForm.h"

class QAction;
class QWidget;

// Failing comparisons of window texts print them readably.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace varnel {

class TEditBox;

// Records every box the windows show and answers with what the test scripted.
class TFakeDialogs : public IDialogs {
 public:
  void ShowError(const std::string& text, const std::string& details = {}) override {
    Errors.push_back(text);
    Details.push_back(details);
    if (WhileErrorShown) WhileErrorShown();
  }
  bool AskYesNo(const std::string& text) override {
    Questions.push_back(text);
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  std::optional<std::string> AskSaveFileName(const std::string& title,
                                             const std::string& filter) override {
    SaveTitle = title;
    SaveFilter = filter;
    if (WhileSaveDialogOpen) WhileSaveDialogOpen();
    return SaveAnswer;
  }

  std::vector<std::string> Errors;
  std::vector<std::string> Details;  // the reason given with each error
  std::vector<std::string> Questions;
  std::deque<bool> Answers;  // No when it runs out
  std::optional<std::string> SaveAnswer;
  std::function<void()> WhileSaveDialogOpen;
  std::function<void()> WhileErrorShown;  // stands for the time the user looks at the box
  std::string SaveTitle;
  std::string SaveFilter;
};

// A clock that stands still until the test moves it (local days and fraction of a day).
class TFakeClock : public IClock {
 public:
  double Now() const { return Time; }
  // Local time is UTC here.
  std::int64_t UtcMs() const override { return DateTimeMs(Time) - 25569 * MsPerDay; }
  double Time = 46000.5;  // a noon
};

// Each test runs in its own empty current directory, which the window takes as its home.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes Varnel.set (lines joined with CR LF) before the window is created.
  void WriteSettings(const std::vector<std::string>& lines);
  // Creates, shows and activates the main window, running the start-up sequence.
  TMainForm& Start();
  std::string ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string Path(const std::string& name) const;

  template <typename T = QWidget>
  T* Find(const char* name) const {
    T* widget = Form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  void Click(const char* name);
  // An entry of the window's own menu, the one a right click on its background opens.
  QAction* ContextAction(const char* name) const;
  // A one-minute cycle sending "E" in slot 1, created and ready to start.
  void CreateOneMinuteBeacon();
  // Moves the clock on and runs the window's one-second tick.
  void Tick(double seconds);

  // Types the characters one key at a time, those beyond ASCII too.
  static void Type(QWidget* widget, const QString& text);
  // Gives the box the focus, then moves it to another control as a click there would.
  void Leave(QWidget* box);
  // Runs `inside` once the modal dialog opened by `open` is up and returns when it has closed;
  // false when no modal dialog opened.
  bool WithModal(const std::function<void()>& open, const std::function<void()>& inside);

  QTemporaryDir Dir;
  std::string OldDir;
  TBeaconState State;
  TFakeDialogs Dialogs;
  TFakePlayer Player;
  TFakeClock Clock;
  TFakeMixer Mixer{TLine::Stereo};
  bool SoundDevicePresent = true;  // what the start-up probe finds on "default"
  TFakeSoundDevices Devices{Mixer, SoundDevicePresent};
  TFakePttFactory Keying;
  std::shared_ptr<TFakeDialRig> Rig = std::make_shared<TFakeDialRig>();
  TFakeRigDialFactory Dials{Rig};
  std::unique_ptr<TMainForm> Form;
};

// The Qt colour of a $BBGGRR value, for comparing with palettes.
QColor Colour(TColour colour);

}  // namespace varnel
