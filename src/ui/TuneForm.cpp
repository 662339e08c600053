/*
 * Shows a tune's countdown and ends the tune when its time is up, on Stop or when the window
 * closes. Start makes a run on the borrowed player, and a timer looks at it every 100 ms; a set
 * Run means that a tune is going. Each ending of a started tune passes through Finish, which drops
 * Run before it emits Ended, so a close that follows finds nothing left to stop.
 */
#include "ui/TuneForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "schedule/TuneRun.h"
#include "ui/FormFont.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

// How often the tone and its keying are looked at; the countdown shows whole seconds.
constexpr int TickMs = 100;

TWallTime Now() { return std::chrono::system_clock::now(); }

}  // namespace

TTuneForm::TTuneForm(const std::string& title, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TuneForm"));
  setWindowTitle(ToQString(title));
  setFont(FormFont());
  InfoLabel = new QLabel(this);
  InfoLabel->setObjectName(QStringLiteral("TuneInfoLabel"));
  InfoLabel->setAlignment(Qt::AlignCenter);
  InfoLabel->setWordWrap(true);
  InfoLabel->setMinimumWidth(400);
  StopButton = new QPushButton(QStringLiteral("Stop"), this);
  StopButton->setObjectName(QStringLiteral("TuneStopButton"));
  // Keeps Enter in the dialog from pressing Stop by default.
  StopButton->setAutoDefault(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(InfoLabel);
  layout->addWidget(StopButton, 0, Qt::AlignHCenter);
  Timer = new QTimer(this);
  Timer->setInterval(TickMs);
  connect(Timer, &QTimer::timeout, this, &TTuneForm::TuneTimerTick);
  connect(StopButton, &QPushButton::clicked, this, &TTuneForm::StopButtonClick);
}

TTuneForm::~TTuneForm() = default;

bool TTuneForm::Start(TKeyedPlayer& player, const TTuneTone& tone, int seconds,
                      const std::string& wavePath, std::string& problem) {
  Run = std::make_unique<TTuneRun>(player);
  // On failure the timer is not started and Ended is not emitted; the caller has to undo its own
  // preparations.
  if (!Run->Begin(wavePath, Now(), problem)) {
    Run.reset();
    return false;
  }
  What = TuneToneText(tone);
  Seconds = seconds;
  InfoLabel->setText(ToQString("Tuning: " + What + "\nkeying the transmitter ..."));
  StopButton->setText(QStringLiteral("Stop"));
  Timer->start();
  return true;
}

bool TTuneForm::Tuning() const { return Run != nullptr; }

void TTuneForm::TuneTimerTick() {
  if (!Run) return;
  const TWallTime now = Now();
  if (Run->Going(now)) {
    if (Run->Sounded()) {
      // The tone lasts its seconds from where it began to sound; the player knows where it ends.
      const auto end = Run->SoundEnd();
      // Rounded up, so 4.2 s left shows as 5; the full time stands in while the player gives no
      // end, and a passed end shows 0.
      const auto left = end ? std::chrono::ceil<std::chrono::seconds>(*end - now).count() : Seconds;
      InfoLabel->setText(ToQString("Tuning: " + What + "\n" +
                                   std::to_string(std::max<long long>(left, 0)) + " s left"));
    }
    return;
  }
  // Copied first, because Finish destroys the run that holds it.
  const std::string problem = Run->Problem();
  Finish();
  if (problem.empty()) {
    close();
    return;
  }
  // The reason stays in the dialog until it is closed.
  InfoLabel->setText(ToQString("The tone stopped: " + problem));
  StopButton->setText(QStringLiteral("Close"));
}

void TTuneForm::StopButtonClick() {
  // After a tone that stopped with a problem the button reads "Close" and there is no run left.
  if (!Run) {
    close();
    return;
  }
  // The run stops before Ended goes out, since the listener then deletes the wave file and gives
  // the player back.
  Run->Stop();
  Finish();
  close();
}

void TTuneForm::Finish() {
  Timer->stop();
  Run.reset();
  emit Ended();
}

void TTuneForm::closeEvent(QCloseEvent* event) {
  // Covers the title bar's close button and the main window closing; after Stop, Run is already
  // empty, so Ended is not sent twice.
  if (Run) {
    Run->Stop();
    Finish();
  }
  event->accept();
}

}  // namespace varnel
