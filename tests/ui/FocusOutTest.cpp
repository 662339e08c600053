#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "UiFixture.h"
#include "ui/EditBox.h"
#include "ui/TrackBar.h"

namespace varnel {
namespace {

// Leaving the start-time box with a bad time shows a box. The click that left the box must
// still reach the control under the mouse whole: press and release, once.
class FocusOutTest : public UiTest {
 protected:
  static constexpr int HoldMs = 150;      // how long the button is down, as a quick click
  static constexpr int BoxShownMs = 300;  // until OK is pressed in the box

  void SetUp() override {
    UiTest::SetUp();
    WriteSettings({"S1 TRUE", "M1 E", "CY 60"});
    Start();
    // The box as the user meets it: modal, blocking the window's mouse input while it is up.
    Dialogs.WhileErrorShown = [this] {
      QDialog box(Form.get());
      box.setModal(true);
      QTimer::singleShot(BoxShownMs, &box, &QDialog::accept);
      box.exec();
    };
    auto* start = Find<TEditBox>("StartEdit");
    start->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(start, "999999");
  }

  // A click at `at` in `target`, through the window as the window system delivers it: the
  // press moves the focus out of the start-time box, the release follows HoldMs later
  // whatever is on the screen by then.
  void Click(QWidget* target, QPoint at) {
    QWindow* window = Form->windowHandle();
    const QPoint inWindow = target->mapTo(Form.get(), at);
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [window, inWindow] {
      QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
    });
    release.start(HoldMs);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    // Past the release, the box and the level bar's key repeat (500 ms, then every 50 ms).
    QTest::qWait(HoldMs + BoxShownMs + 1000);
  }

  void ExpectTheBoxOnce() {
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nStart time is not valid !");
  }
};

TEST_F(FocusOutTest, AClickOnTheLevelBarStepsItOnce) {
  auto* bar = Find<TTrackBar>("LevelBar");
  ASSERT_EQ(bar->value(), 50);
  Click(bar, {bar->width() - 10, 10});  // on the groove right of the thumb: one page up
  ExpectTheBoxOnce();
  EXPECT_EQ(bar->value(), 60);
  EXPECT_EQ(State.AudioLevel, 60);
}

TEST_F(FocusOutTest, AClickOnCreateIsNotLost) {
  auto* create = Find<QPushButton>("CreateButton");
  Click(create, create->rect().center());
  ExpectTheBoxOnce();
  EXPECT_FALSE(create->isDown());
  EXPECT_TRUE(std::filesystem::exists(Path("Varnel.wav")));
  EXPECT_EQ(Player.Opens, 1);
}

}  // namespace
}  // namespace varnel
