#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QTest>
#include <filesystem>

#include "UiFixture.h"
#include "ui/PreviewForm.h"

namespace varnel {
namespace {

// "Preview..." on the window's menu and the preview window it opens.
class PreviewFormTest : public UiTest {
 protected:
  TPreviewForm* Open() {
    QAction* action = ContextAction("PreviewAction");
    if (!action) return nullptr;
    EXPECT_EQ(action->text(), "Preview...");
    action->trigger();
    return Form->findChild<TPreviewForm*>("PreviewForm");
  }
  // Waits for the picture being made; false when none came within the time.
  static bool Settled(TPreviewForm* preview) {
    return QTest::qWaitFor([preview] { return !preview->Working(); }, 60000);
  }
  static QImage Picture(TPreviewForm* preview) {
    return preview->findChild<QLabel*>("PictureLabel")->pixmap().toImage();
  }
  static QString Message(TPreviewForm* preview) {
    return preview->findChild<QLabel*>("MessageLabel")->text();
  }
};

TEST_F(PreviewFormTest, DrawsOnAWorkerWithoutTheWaveFileAndAgainWhenTheSettingsChange) {
  WriteSettings({"S1 TRUE", "M1 TEST", "CY 120", "SR 11025", "ID PA0XYZ"});
  Start();
  TPreviewForm* preview = Open();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  // The action returned while the picture is still being made, its progress showing.
  EXPECT_TRUE(preview->Working());
  EXPECT_TRUE(preview->findChild<QProgressBar*>("ProgressBar")->isVisible());
  ASSERT_TRUE(Settled(preview));
  const QImage first = Picture(preview);
  EXPECT_GE(first.width(), 1000);
  EXPECT_GE(first.height(), 400);
  EXPECT_EQ(Message(preview), "");
  EXPECT_FALSE(preview->findChild<QProgressBar*>("ProgressBar")->isVisible());
  EXPECT_FALSE(std::filesystem::exists(Path("Varnel.wav")));

  // Nothing that shapes the samples changed: no new picture, the level bar included.
  Form->LevelBarChange(80);
  preview->SettingsCheck();
  EXPECT_EQ(preview->PicturesBegun(), 1);

  // A change made anywhere (here as the message editor makes it) is seen by the form's own
  // check, twice a second.
  State.Qrss[1].Frequency = 805;
  ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->PicturesBegun() == 2; }, 5000));
  ASSERT_TRUE(Settled(preview));
  EXPECT_NE(Picture(preview), first);

  // The form's own choices: noise.
  auto* noise = preview->findChild<QComboBox*>("NoiseBox");
  noise->setCurrentIndex(2);
  preview->SettingsCheck();
  EXPECT_EQ(preview->PicturesBegun(), 3);
  ASSERT_TRUE(Settled(preview));
}

TEST_F(PreviewFormTest, RefusedCycleShowsCreatesMessageInThePreview) {
  WriteSettings({"S1 TRUE", "M1 EEEE", "D1 50"});
  Start();
  TPreviewForm* preview = Open();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(Settled(preview));
  EXPECT_EQ(Message(preview), "The length of one or more messages exceeds the cycle length !");
  EXPECT_TRUE(Picture(preview).isNull());
  EXPECT_TRUE(Dialogs.Errors.empty()) << "no box over the main window";
}

TEST_F(PreviewFormTest, ChangesWhileAPictureIsMadeStartAnotherAndClosingStopsThem) {
  WriteSettings({"S1 TRUE", "M1 TEST", "CY 5940", "SR 22050"});  // 99 minutes
  Start();
  TPreviewForm* preview = Open();
  ASSERT_NE(preview, nullptr);
  preview->findChild<QComboBox*>("FrameBox")->setCurrentIndex(9);  // minutes 90 - 100
  preview->SettingsCheck();
  State.Qrss[1].Frequency = 900;
  preview->SettingsCheck();
  EXPECT_EQ(preview->PicturesBegun(), 3);
  EXPECT_TRUE(preview->Working());
  // The window goes while pictures are being made: the workers stop and are waited for.
  Form->close();
  Form.reset();
}

}  // namespace
}  // namespace varnel
