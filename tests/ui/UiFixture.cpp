/*
 * Runs the real main window against fake dialogs, player, clock, sound devices and keying, inside
 * a temporary current directory. Start() must come before the helpers that look up widgets or tick
 * the window, and WriteSettings() before Start(). Input goes in as Qt mouse, key and focus events,
 * while time moves only when a test changes the fake clock.
 */
#include "UiFixture.h"

#include <unistd.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "support/Bytes.h"
#include "ui/EditBox.h"
#include "ui/QtConversions.h"

namespace varnel {

void UiTest::SetUp() {
  ASSERT_TRUE(Dir.isValid());
  OldDir = std::filesystem::current_path().string();
  std::filesystem::current_path(Dir.path().toStdString());
}

void UiTest::TearDown() {
  // The window goes while its home is still the current directory. The process must then leave
  // that directory, because Dir deletes it together with the fixture.
  Form.reset();
  std::filesystem::current_path(OldDir);
}

void UiTest::WriteSettings(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  WriteFile("Varnel.set", bytes);
}

TMainForm& UiTest::Start() {
  // The new window is built before the old one is released, so a test that starts twice calls
  // Form.reset() in between.
  Form = std::make_unique<TMainForm>(State, Dialogs, Player, Clock, Devices, Keying, Dials);
  Form->show();
  Form->activateWindow();
  // A widget has the focus only in an active window, and Leave() depends on that.
  EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  return *Form;
}

std::string UiTest::Path(const std::string& name) const {
  return (Dir.path() + "/").toStdString() + name;
}

std::string UiTest::ReadFile(const std::string& name) const { return test::ReadBytes(Path(name)); }

void UiTest::WriteFile(const std::string& name, const std::string& bytes) const {
  test::WriteBytes(Path(name), bytes);
}

void UiTest::Click(const char* name) { QTest::mouseClick(Find(name), Qt::LeftButton); }

QAction* UiTest::ContextAction(const char* name) const {
  auto* action = Find<QMenu>("ContextMenu")->findChild<QAction*>(QString::fromLatin1(name));
  EXPECT_NE(action, nullptr) << name;
  return action;
}

void UiTest::CreateOneMinuteBeacon() {
  auto* cycle = Find<TEditBox>("CycleEdit");
  cycle->setText("1");
  Leave(cycle);
  State.Qrss[1].Enabled = true;
  State.Qrss[1].Text = "E";
  Click("CreateButton");
}

void UiTest::Tick(double seconds) {
  // Tick(60) adds 60 / 86400, about 0.000694 days, and still runs just one tick.
  Clock.Time += seconds / 86400;  // the clock counts in days
  Form->TimerTimer();
}

void UiTest::Type(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

void UiTest::Leave(QWidget* box) {
  box->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(box->hasFocus());
  Find<QWidget>("HelpButton")->setFocus(Qt::MouseFocusReason);
}

bool UiTest::WithModal(const std::function<void()>& open, const std::function<void()>& inside) {
  bool ran = false;
  QTimer timer;  // dies with this call, so it never fires after a dialog that did not open
  // `inside` may run the event loop itself, and a repeating timer would then enter it again.
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!QApplication::activeModalWidget()) return;
    ran = true;
    inside();
    // Whatever the test did, leave no dialog open behind it.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // Started before open(), which does not return while the dialog is up; the dialog's own event
  // loop fires the timer.
  timer.start(0);
  open();
  return ran;
}

QColor Colour(TColour colour) { return ToQColor(colour); }

}  // namespace varnel
