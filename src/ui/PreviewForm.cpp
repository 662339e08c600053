/*
 * Makes the preview picture on a worker thread and shows it in the window. A timer and the two
 * lists call SettingsCheck, which compares a fingerprint of the settings with that of the picture
 * begun last; a difference retires the running job and begins another. The worker gets copies of
 * its input and posts Progress and Finished to the window's thread with its job number, so a late
 * report of a retired job is recognised. Running and Stopping are touched on the window's thread
 * alone and need no lock; the stop flag, which both threads use, is atomic.
 */
#include "ui/PreviewForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "fftw/FftwRealFft.h"
#include "cairo/PreviewPicture.h"
#include "settings/SettingsFile.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

constexpr int CheckIntervalMs = 500;
constexpr int FrameMinutes = 10;
// The noise choices: none, then a full-level tone this many dB above the noise in 2500 Hz.
constexpr double NoiseChoices[] = {20, 10, 0, -10};

}  // namespace

// One picture in the making. The thread holds a reference to Stop, so a job must keep its address
// until the thread is joined; it is therefore handed on by pointer.
struct TPreviewForm::TJob {
  int Id = 0;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

namespace {

// Hands the worker's progress to the window (each new percent once) and its question back.
class TJobProgress : public IPreviewProgress {
 public:
  TJobProgress(const std::atomic<bool>& stop, std::function<void(int)> report)
      : Stop(stop), Report(std::move(report)) {}
  bool Continue(double fraction) override {
    // Rounded to the nearest percent: 0.126 gives 13. Last starts at -1, so 0 is reported as well.
    const int percent = static_cast<int>(std::lround(100 * fraction));
    if (percent != Last) {
      Last = percent;
      Report(percent);
    }
    // False asks the computation to give up.
    return !Stop;
  }

 private:
  const std::atomic<bool>& Stop;
  std::function<void(int)> Report;
  int Last = -1;
};

}  // namespace

TPreviewForm::TPreviewForm(const TBeaconState& state, std::function<std::string()> cwIdText,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), State(state), CwIdText(std::move(cwIdText)) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(ToQString(State.AppTitle) + QStringLiteral(" - grabber preview"));

  FrameBox = new QComboBox(this);
  FrameBox->setObjectName(QStringLiteral("FrameBox"));
  NoiseBox = new QComboBox(this);
  NoiseBox->setObjectName(QStringLiteral("NoiseBox"));
  NoiseBox->addItem(QStringLiteral("no noise"));
  for (double snr : NoiseChoices)
    NoiseBox->addItem(QStringLiteral("SNR %1 dB in 2500 Hz").arg(snr));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  MessageLabel = new QLabel(this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setWordWrap(true);
  PictureLabel = new QLabel(this);
  PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
  PictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* choices = new QHBoxLayout;
  choices->addWidget(new QLabel(QStringLiteral("Frame :"), this));
  choices->addWidget(FrameBox);
  choices->addSpacing(12);
  choices->addWidget(new QLabel(QStringLiteral("Noise :"), this));
  choices->addWidget(NoiseBox);
  choices->addSpacing(12);
  choices->addWidget(ProgressBar, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(MessageLabel);
  layout->addWidget(PictureLabel, 1);

  // The picture's size is known before the first one is drawn: the window does not jump.
  TPreview empty;
  const TPreviewOptions defaults;
  empty.Frame.Width = defaults.Width;
  empty.Frame.Height = defaults.Height;
  empty.Picture.Width = defaults.Width;
  empty.Picture.Height = defaults.Height;
  // Minus infinity is the decibel value of zero power, so the blank picture holds no signal.
  empty.Picture.Db.assign(static_cast<std::size_t>(defaults.Width) * defaults.Height, -INFINITY);
  const TPreviewImage blank = DrawPreview(empty, {});
  PictureLabel->setMinimumSize(blank.Width, blank.Height);

  FillFrames();
  // activated fires for the user's choices but not when FillFrames sets the index, so rebuilding
  // the list does not call SettingsCheck again.
  connect(FrameBox, &QComboBox::activated, this, &TPreviewForm::SettingsCheck);
  connect(NoiseBox, &QComboBox::activated, this, &TPreviewForm::SettingsCheck);
  CheckTimer = new QTimer(this);
  CheckTimer->setInterval(CheckIntervalMs);
  connect(CheckTimer, &QTimer::timeout, this, &TPreviewForm::SettingsCheck);
}

// The workers use `this`, so each must be joined before the members go. The wait lasts until the
// worker has noticed Stop and returned; calls still queued for the form are dropped with it.
TPreviewForm::~TPreviewForm() {
  if (Running) {
    Running->Stop = true;
    Running->Thread.join();
  }
  for (auto& [id, job] : Stopping) {
    job->Stop = true;
    job->Thread.join();
  }
}

void TPreviewForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  CheckTimer->start();
  SettingsCheck();
}

void TPreviewForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Nobody looks: stop, and make the picture again when the window comes back.
  CheckTimer->stop();
  if (Running) {
    Running->Stop = true;
    // Joining here would freeze the window until the worker notices Stop, so Finished does it
    // later.
    Retire(std::move(Running));
  }
  // A fingerprint contains at least a line break, so it differs from the empty text and the next
  // showing begins a new picture.
  Shown.clear();
}

std::string TPreviewForm::Fingerprint() const {
  TBeaconState settings = State;
  settings.AudioLevel = 0;  // the level bar moves the speaker's volume, not the samples
  return FormatSettings(settings, CwIdText()) + '\n' + std::to_string(FrameBox->currentIndex()) +
         ' ' + std::to_string(NoiseBox->currentIndex());
}

// Turns the list positions into options. With a cycle of 1500 s the frame list has entries 0 to 2
// and the whole cycle at 3; entry 2 starts at minute 20. Noise entry 0 leaves SnrDb as it is, and
// entry 1 takes NoiseChoices[0], 20 dB.
TPreviewOptions TPreviewForm::Options() const {
  TPreviewOptions options;
  const int frame = FrameBox->currentIndex();
  if (frame == FrameBox->count() - 1) {
    options.FrameMinutes = 0;  // one whole cycle
  } else {
    options.FromMinutes = FrameMinutes * std::max(frame, 0);
    options.FrameMinutes = FrameMinutes;
  }
  if (const int noise = NoiseBox->currentIndex(); noise > 0)
    options.SnrDb = NoiseChoices[noise - 1];
  return options;
}

// Rebuilds the list when the cycle length has changed and keeps the user's choice where it still
// exists.
void TPreviewForm::FillFrames() {
  if (FrameBox->count() > 0 && FramesFor == State.CycleLength) return;
  FramesFor = State.CycleLength;
  const int kept = FrameBox->currentIndex();
  // On an empty list the index is -1 and equals count - 1, hence the test of kept >= 0.
  const bool whole = kept >= 0 && kept == FrameBox->count() - 1;
  FrameBox->clear();
  // Rounded up, so a last part of a frame gets its entry: 1500 s gives 2099 / 600 = 3. A cycle of
  // 0 still gets one frame, which the clamp below needs.
  const int frames = std::max(1, (State.CycleLength + FrameMinutes * 60 - 1) / (FrameMinutes * 60));
  for (int i = 0; i < frames; ++i)
    FrameBox->addItem(
        QStringLiteral("minutes %1 - %2").arg(FrameMinutes * i).arg(FrameMinutes * (i + 1)));
  FrameBox->addItem(QStringLiteral("one whole cycle"));
  // The whole cycle stays chosen though its position moves; another choice falls back to the last
  // frame when the cycle shrinks, and no choice (-1) becomes frame 0.
  FrameBox->setCurrentIndex(whole ? frames : std::clamp(kept, 0, frames - 1));
}

void TPreviewForm::SettingsCheck() {
  // Must come before the fingerprint, which includes the frame index that this may change.
  FillFrames();
  const std::string now = Fingerprint();
  if (now == Shown) return;
  // Noted before the picture succeeds, so a refused one is not tried again until something
  // changes.
  Shown = now;
  Begin();
}

void TPreviewForm::Begin() {
  if (Running) {
    Running->Stop = true;
    Retire(std::move(Running));
  }
  auto job = std::make_unique<TJob>();
  job->Id = ++Begun;
  ProgressBar->setValue(0);
  ProgressBar->setVisible(true);

  const int id = job->Id;
  const std::atomic<bool>& stop = job->Stop;
  // The captures are evaluated here, on the window's thread, so State and the identification box
  // are not read by the worker.
  job->Thread = std::thread([this, id, &stop, state = State, cwIdText = CwIdText(),
                             options = Options()] {
    auto preview = std::make_shared<TPreview>();
    std::shared_ptr<TPreviewImage> image;
    try {
      TFftwRealFft fft(TSpectrogram::FftSize);
      TJobProgress progress(stop, [this, id](int percent) {
        QMetaObject::invokeMethod(
            this, [this, id, percent] { Progress(id, percent); }, Qt::QueuedConnection);
      });
      *preview = MakePreview(state, cwIdText, options, fft, progress);
      if (preview->Result == TPreviewResult::Done)
        image = std::make_shared<TPreviewImage>(DrawPreview(*preview, {}));
    } catch (const std::exception& e) {
      // An exception leaving the thread's function would end the program, so it becomes a refusal
      // whose message Finished shows.
      preview->Result = TPreviewResult::Refused;
      preview->Message = std::string("The preview failed: ") + e.what();
    }
    // Posted for a stopped job too, because Finished is where its thread is joined and its entry
    // removed.
    QMetaObject::invokeMethod(
        this, [this, id, preview, image] { Finished(id, preview, image); }, Qt::QueuedConnection);
  });
  // The worker may already have reported, but its queued calls wait for the event loop and so find
  // Running set.
  Running = std::move(job);
}

void TPreviewForm::Retire(std::unique_ptr<TJob> job) {
  const int id = job->Id;
  Stopping[id] = std::move(job);
}

void TPreviewForm::Progress(int job, int percent) {
  if (Running && Running->Id == job) ProgressBar->setValue(percent);
}

void TPreviewForm::Finished(int job, std::shared_ptr<TPreview> preview,
                            std::shared_ptr<TPreviewImage> image) {
  // A retired job: its picture is dropped. The join is short, since posting this call was the
  // worker's last step.
  if (const auto stopped = Stopping.find(job); stopped != Stopping.end()) {
    stopped->second->Thread.join();
    Stopping.erase(stopped);
    return;
  }
  if (!Running || Running->Id != job) return;
  // Destroying a thread that is still joinable ends the program, so the join comes before the
  // reset.
  Running->Thread.join();
  Running.reset();
  ProgressBar->setVisible(false);
  if (preview->Result == TPreviewResult::Done && image) {
    MessageLabel->clear();
    // This QImage borrows the bytes of `image`; copy() gives the pixmap's source pixels of its
    // own.
    const QImage picture(image->Bytes.data(), image->Width, image->Height, image->Stride,
                         QImage::Format_RGB32);
    PictureLabel->setPixmap(QPixmap::fromImage(picture.copy()));
  } else {
    MessageLabel->setText(ToQString(preview->Message));
    PictureLabel->clear();
  }
}

}  // namespace varnel
