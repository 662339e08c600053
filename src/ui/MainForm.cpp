#include "ui/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QTime>
#include <QTimer>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include "keying/PttController.h"
#include "morse/KeyingMode.h"
#include "morse/MessageTiming.h"
#include "settings/MessageColour.h"
#include "morse/Morse.h"
#include "base/FolderLock.h"
#include "base/IntConversion.h"
#include "base/Latin1.h"
#include "base/ReplacingFile.h"
#include "base/VisibleText.h"
#include "schedule/TimetableReview.h"
#include "settings/SettingsFile.h"
#include "ui/ClickLabel.h"
#include "ui/EditBox.h"
#include "ui/FormFont.h"
#include "ui/GroupBox.h"
#include "ui/HelpForm.h"
#include "ui/MessageForm.h"
#include "ui/QtConversions.h"
#include "ui/SlotMenu.h"
#include "ui/TrackBar.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

constexpr int ClientWidth = 344;
constexpr int ClientHeight = 328;

constexpr std::array<std::uint16_t, 6> WpmRows = {8, 10, 12, 15, 20, 25};
constexpr std::array<std::uint16_t, 3> SampleRateRows = {5512, 11025, 22050};

const QColor Silver(0xC0, 0xC0, 0xC0);

// The box says "No soundcard found !" alone; the terminal names the device it looked for.
void SayNoSoundcard(const std::string& device) {
  std::fprintf(stderr, "varnel: no sound card: sound device \"%s\" cannot be opened\n",
               VisibleText(device).c_str());
}

template <typename T>
T* Make(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* Caption(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = Make<QLabel>(parent, name);
  label->setText(QString::fromLatin1(text));
  label->move(left, top);
  label->adjustSize();
  return label;
}

template <std::size_t N>
int RowOf(const std::array<std::uint16_t, N>& rows, std::uint16_t value) {
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i] == value) return static_cast<int>(i);
  return -1;
}

bool EndsWithWav(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".WAV";
}

char DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  if (point.size() == 1 && point[0].unicode() < 0x80) return static_cast<char>(point[0].unicode());
  return '.';
}

}  // namespace

TMainForm::TMainForm(TBeaconState& state, IDialogs& dialogs, IMediaPlayer& player, IClock& clock,
                     ISoundDevices& devices, IPttFactory& keying, IRigDialFactory& dials,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      State(state),
      Dialogs(dialogs),
      MP(
          player,
          [this](std::function<void()> task) {
            QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
          },
          *this),
      Clock(clock),
      Devices(devices),
      Keying(keying),
      Dials(dials),
      Scheduler(state, clock, MP, *this) {
  CreateControls();
  ConnectHandlers();
  FormCreate();
  Editor = new TMessageForm(State, Dialogs, this);
}

// A tune still going gives the player back while the window's parts are all there.
TMainForm::~TMainForm() { StationMenu->CloseWindows(); }

void TMainForm::CreateControls() {
  setObjectName(QStringLiteral("MainForm"));
  setFont(FormFont());
  setFixedSize(ClientWidth, ClientHeight);
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));

  InfoLabel = Make<QLabel>(this, "InfoLabel");
  InfoLabel->setGeometry(8, 8, 328, 30);
  InfoLabel->setAlignment(Qt::AlignCenter);
  InfoLabel->setWordWrap(true);

  MessageBox = Make<TGroupBox>(this, "MessageBox");
  MessageBox->setTitle(QStringLiteral(" QRSS messages : "));
  MessageBox->setGeometry(8, 46, 328, 72);
  for (int n = 1; n <= 8; ++n) {
    const std::string name = "Msg" + std::to_string(n) + "Label";
    TClickLabel* label = Make<TClickLabel>(MessageBox, name.c_str());
    label->setText(QStringLiteral("Message %1").arg(n));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setGeometry(8 + 80 * ((n - 1) % 4), n <= 4 ? 16 : 44, 72, 20);
    MsgLabel[n] = label;
  }

  CwIdLabel = Caption(this, "CwIdLabel", "Fast CW identification :", 8, 126);
  CwIdEdit = Make<TEditBox>(this, "CwIdEdit");
  CwIdEdit->setGeometry(8, 143, 160, 21);
  CwIdEdit->SetUpperCase(true);
  CwIdEdit->SetTypedMaxLength(25);

  WpmLabel = Caption(this, "WpmLabel", "Fast CW speed : ", 176, 126);
  WpmBox = Make<QComboBox>(this, "WpmBox");
  WpmBox->setGeometry(176, 143, 160, 21);
  for (std::uint16_t wpm : WpmRows) WpmBox->addItem(QStringLiteral("%1 WPM").arg(wpm));

  CycleLabel = Caption(this, "CycleLabel", "Cycle (minutes) :", 8, 174);
  CycleEdit = Make<TEditBox>(this, "CycleEdit");
  CycleEdit->setGeometry(8, 191, 160, 21);
  CycleEdit->SetTypedMaxLength(2);

  SampleRateLabel = Caption(this, "SampleRateLabel", "Sample rate :", 176, 174);
  SampleRateBox = Make<QComboBox>(this, "SampleRateBox");
  SampleRateBox->setGeometry(176, 191, 160, 21);
  SampleRateBox->addItems(
      {QStringLiteral("5512.5 Hz"), QStringLiteral("11025 Hz"), QStringLiteral("22050 Hz")});

  StartLabel = Caption(this, "StartLabel", "Start at (HHMMSS) :", 8, 222);
  StartEdit = Make<TEditBox>(this, "StartEdit");
  StartEdit->setGeometry(8, 239, 160, 21);
  StartEdit->SetTypedMaxLength(6);

  DurLabel = Caption(this, "DurLabel", "Duration (minutes) :", 176, 222);
  DurEdit = Make<TEditBox>(this, "DurEdit");
  DurEdit->setGeometry(176, 239, 160, 21);
  DurEdit->SetTypedMaxLength(3);

  LevelLabel = Caption(this, "LevelLabel", "Audio level : ", 15, 270);
  LevelBar = Make<TTrackBar>(this, "LevelBar");
  LevelBar->setGeometry(2, 287, 172, 33);
  LevelBar->setRange(0, 100);
  LevelBar->setTickPosition(QSlider::TicksBelow);
  LevelBar->setTickInterval(10);
  LevelBar->setPageStep(10);

  auto button = [this](const char* name, const char* caption, int left, int top) {
    QPushButton* b = Make<QPushButton>(this, name);
    b->setText(QString::fromLatin1(caption));
    b->setGeometry(left, top, 75, 22);
    b->setAutoDefault(false);
    return b;
  };
  HelpButton = button("HelpButton", "Help", 176, 268);
  SaveButton = button("SaveButton", "Save", 261, 268);
  StartButton = button("StartButton", "Start", 176, 298);
  CreateButton = button("CreateButton", "Create", 261, 298);

  StationMenu = new TStationMenu(State, Dialogs, Devices, Keying, *this, this);
  SlotMenu = new TSlotMenu(
      State, Dialogs, this, [this] { return SettingsLocked(); },
      [this](int n) {
        ColourMessageLabels(static_cast<std::uint8_t>(n));
        ShowSlotKeying(n);
      });

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(1000);
  DialTimer = new QTimer(this);
  DialTimer->setObjectName(QStringLiteral("DialTimer"));
  DialTimer->setSingleShot(true);
  DialTimer->setTimerType(Qt::PreciseTimer);
  connect(DialTimer, &QTimer::timeout, this, [this] { Scheduler.DialTimer(); });

  // Only the cycle box and the Help and Save buttons are on the Tab key; the rest take the
  // focus by the mouse alone.
  for (QWidget* w : std::initializer_list<QWidget*>{CwIdEdit, WpmBox, SampleRateBox, StartEdit,
                                                    DurEdit, LevelBar, StartButton, CreateButton})
    w->setFocusPolicy(Qt::ClickFocus);
  for (QWidget* w : std::initializer_list<QWidget*>{CycleEdit, HelpButton, SaveButton})
    w->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(CycleEdit, HelpButton);
  setTabOrder(HelpButton, SaveButton);
}

void TMainForm::ConnectHandlers() {
  for (int n = 1; n <= 8; ++n) {
    connect(MsgLabel[n], &TClickLabel::Click, this, [this, n] { MsgLabelClick(n); });
    connect(MsgLabel[n], &TClickLabel::ContextMenu, this,
            [this, n](const QPoint& at) { MsgLabelContextMenu(n, at); });
  }
  connect(CwIdEdit, &QLineEdit::textChanged, this, &TMainForm::CwIdEditChange);
  // "activated" is the user's choice; rows chosen by the program run no handler.
  connect(WpmBox, &QComboBox::activated, this, &TMainForm::WpmBoxChange);
  connect(SampleRateBox, &QComboBox::activated, this, &TMainForm::SampleRateBoxChange);
  for (TEditBox* box : {CycleEdit, StartEdit, DurEdit}) box->SetKeyPress(NumberBoxKeyPress);
  connect(CycleEdit, &TEditBox::Exit, this, &TMainForm::CycleEditExit);
  connect(StartEdit, &TEditBox::Exit, this, &TMainForm::StartEditExit);
  connect(DurEdit, &TEditBox::Exit, this, &TMainForm::DurEditExit);
  connect(LevelBar, &QSlider::valueChanged, this, &TMainForm::LevelBarChange);
  connect(HelpButton, &QPushButton::clicked, this, &TMainForm::HelpButtonClick);
  connect(SaveButton, &QPushButton::clicked, this, &TMainForm::SaveButtonClick);
  connect(StartButton, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
  connect(CreateButton, &QPushButton::clicked, this, &TMainForm::CreateButtonClick);
  connect(Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);
}

void TMainForm::FormCreate() {
  std::error_code ec;
  State.HomeDir = fs::current_path(ec).string();
  SetDefaults(State);
  setWindowTitle(ToQString(State.AppTitle));

  StartButton->setEnabled(false);
  SaveButton->setEnabled(false);
  Timer->stop();

  // A settings file that cannot be read whole gives what was read and the defaults for the
  // rest; the window says nothing about it, the terminal one line.
  const TSettingsRead read = ReadSettingsFile(State.SettingsFile, State);
  if (!read.Error.empty())
    std::fprintf(stderr, "varnel: %s; the settings not read keep their defaults\n",
                 read.Error.c_str());
  for (const std::string& warning : read.Warnings)
    std::fprintf(stderr, "varnel: %s\n", warning.c_str());
  // Setting the identification runs its change handler, as any change of its text does.
  if (read.CwId) CwIdEdit->setText(ToQString(UpperCaseLatin1(*read.CwId)));

  ValidateSettings(State, CwIdText());
  // A device that is gone is said once; the session plays on the default, and the setting stays
  // for when the device is back.
  Device = State.SoundDevice;
  if (Device != DefaultSoundDevice && !Devices.Present(Device)) {
    DeviceMissed = "Sound device \"" + Device + "\" not found ! This session plays on \"" +
                   DefaultSoundDevice + "\".";
    Device = DefaultSoundDevice;
  }
  if (!read.LineEndProblem.empty())
    DeviceMissed.insert(0, read.LineEndProblem + (DeviceMissed.empty() ? "" : "\n"));
  State.SoundcardPresent = Devices.Present(Device);
  MP.SetDevice(Device);
  Speaker = std::make_unique<TSpeakerControl>(State, Devices.Mixer(Device));
  CycleEdit->setText(ToQString(CycleMinutesText(State.CycleLength)));
  SampleRateBox->setCurrentIndex(RowOf(SampleRateRows, State.SampleRate));
  WpmBox->setCurrentIndex(RowOf(WpmRows, State.Wpm));
  {
    // The mixer is not touched before the window's first activation has saved its state.
    const QSignalBlocker quiet(LevelBar);
    LevelBar->setValue(State.AudioLevel);
  }
  LevelBar->SetSelStart(0);
  LevelBar->SetSelEnd(State.AudioLevel);

  StationMenu->ShowSettings();
  MP.SetFileName(State.WaveFile);
  // Looked at, never taken: a beacon starting meanwhile must not find it held by the window.
  if (const auto beacon = FolderLockHolder(".")) {
    BeaconRunsHere = "A beacon (varnel-cli, pid " + std::to_string(*beacon) +
                     ") runs in this folder: this window edits its settings only, which the "
                     "beacon takes from its next cycle once the window is closed.";
    const QString why = ToQString("A beacon runs in this folder (pid " + std::to_string(*beacon) +
                                  "): it sends the settings, this window only edits them");
    CreateButton->setEnabled(false);
    CreateButton->setToolTip(why);
    StartButton->setToolTip(why);
  }
  ColourMessageLabels(0);
  for (int n = 1; n <= 8; ++n) ShowSlotKeying(n);
  QCoreApplication::processEvents();
  InfoLabel->clear();
}

void TMainForm::FormClose() {
  if (ShutDown) return;
  ShutDown = true;
  // A tune still going ends first: its tone stops and the player is the beacon's again.
  StationMenu->CloseWindows();
  Timer->stop();
  DialTimer->stop();  // nothing is handed over to a player that closes
  MP.Close();
  // The transmitter goes unkeyed the tail after the sound; a rig that does not answer is given
  // up after a moment.
  if (!MP.Settle(std::chrono::system_clock::now() + std::chrono::milliseconds(State.PttTailMs) +
                 std::chrono::seconds(2)))
    std::fprintf(stderr, "varnel: the transmitter may still be keyed: its keying did not answer\n");
  std::error_code ec;
  // In a beacon's folder the window wrote no Varnel.wav; one that is there is someone else's.
  if (BeaconRunsHere.empty()) fs::remove(State.WaveFile, ec);
  // A cycle typed but not yet left counts, as if the box had been left (it has no message).
  if (CycleEdit->isModified()) CycleEditExit();
  // The window is going: no box, but a word on the terminal when the settings are lost (the
  // file that was there before stays whole).
  std::string reason;
  if (!WriteSettingsFile(State.SettingsFile, State, CwIdText(), &reason))
    std::fprintf(stderr, "varnel: %s in %s; this session's settings are lost\n", reason.c_str(),
                 State.HomeDir.c_str());
  if (State.SoundcardPresent && !Speaker->Restore())
    std::fprintf(stderr,
                 "varnel: the speaker line was not put back: the sound card's mixer did not "
                 "answer\n");
  if (HelpForm) HelpForm->close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (Creating) {
    // The Create sees the request at its next pause, removes its partial file and returns;
    // the window then closes through the usual sequence.
    CloseRequested = true;
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  StationMenu->Open(event->globalPos());
}

void TMainForm::LockActionClick(bool checked) { StationMenu->LockActionClick(checked); }

void TMainForm::PreviewActionClick() { StationMenu->PreviewActionClick(); }

void TMainForm::TuneActionClick() { StationMenu->TuneActionClick(); }

void TMainForm::TimetableActionClick() { StationMenu->TimetableActionClick(); }

void TMainForm::SoundDeviceClick() { StationMenu->SoundDeviceClick(); }

void TMainForm::KeyingClick() { StationMenu->KeyingClick(); }

bool TMainForm::StationIdle() const { return !State.Playing && !Creating && !Tuning; }

TKeyedPlayer& TMainForm::TuneBegins() {
  // The tune holds what a run holds; Start and Create come back as they were.
  Tuning = true;
  StartWasEnabled = StartButton->isEnabled();
  CreateWasEnabled = CreateButton->isEnabled();
  WaveWasOpen = MP.IsOpen();
  StartButton->setEnabled(false);
  CreateButton->setEnabled(false);
  EnableSettings(false);
  Speaker->Refresh();
  PrepareKeying();
  return MP;
}

void TMainForm::TuneEnds() {
  Tuning = false;
  MP.SetFileName(State.WaveFile);
  std::string error;
  const bool ready = !WaveWasOpen || MP.Open(error);
  StartButton->setEnabled(StartWasEnabled && ready);
  CreateButton->setEnabled(CreateWasEnabled);
  EnableSettings(true);
  if (!ready && !ShutDown) ErrorBox("Could not open MediaPlayer !", error);
}

void TMainForm::ChangeSoundDevice(const std::string& device) {
  State.SoundDevice = device;
  if (device == Device) return;
  // The old card gets its speaker line back before the new one's is taken over.
  if (Activated && State.SoundcardPresent && !Speaker->Restore())
    std::fprintf(stderr,
                 "varnel: the speaker line of \"%s\" was not put back: its mixer did not answer\n",
                 Device.c_str());
  Device = device;
  MP.SetDevice(Device);
  State.SoundcardPresent = Devices.Present(Device);
  Speaker = std::make_unique<TSpeakerControl>(State, Devices.Mixer(Device));
  if (Activated && BeaconRunsHere.empty()) {
    SoundcardMissing = !State.SoundcardPresent;
    if (SoundcardMissing) SayNoSoundcard(Device);
    if (const auto message = Speaker->Activate()) Dialogs.ShowError(*message);
  }
  // A wave file made already plays on the new device; without a device Start has nothing to do.
  StartButton->setEnabled(State.SoundcardPresent && MP.IsOpen());
}

void TMainForm::PrepareKeying(bool perCycle) {
  const TPttMethod method = ParsePttMethod(State.PttMethod).value_or(TPttMethod{});
  perCycle = perCycle || State.PttPerCycle;
  const TPttTiming timing{std::chrono::milliseconds(State.PttLeadMs),
                          std::chrono::milliseconds(State.PttTailMs), perCycle};
  const std::string made = FormatPttMethod(method) + " " + std::to_string(State.PttLeadMs) + " " +
                           std::to_string(State.PttTailMs) + (perCycle ? " cycle" : "");
  if (made == KeyingMade) return;
  KeyingMade = made;
  std::unique_ptr<IPtt> ptt = Keying.Make(method);
  if (!ptt) {
    MP.SetKeying(nullptr);
    return;
  }
  MP.SetKeying(
      std::make_unique<TPttDriver>(std::move(ptt), timing, [this](const std::string& problem) {
        QMetaObject::invokeMethod(
            this, [this, problem] { KeyingProblem(problem); }, Qt::QueuedConnection);
      }));
}

void TMainForm::KeyingFailedAtStart(const std::string& problem) {
  Scheduler.EndRun();
  ErrorBox("Could not key the transmitter !", problem);
}

void TMainForm::KeyingProblem(const std::string& problem) {
  std::fprintf(stderr, "varnel: transmitter keying: %s\n", problem.c_str());
}

void TMainForm::MsgLabelContextMenu(int n, const QPoint& globalPos) {
  SlotMenu->Open(n, globalPos);
}

bool TMainForm::SettingsLocked() const { return !MessageBox->isEnabled(); }

void TMainForm::ModeActionClick(TKeyingMode mode) { SlotMenu->ModeActionClick(mode); }

void TMainForm::ShiftActionClick() { SlotMenu->ShiftActionClick(); }

void TMainForm::EdgeActionClick() { SlotMenu->EdgeActionClick(); }

void TMainForm::ShowSlotKeying(int n) {
  MsgLabel[n]->setToolTip(ToQString(SlotKeyingText(State.Qrss[n])));
}

void TMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing counts as the first activation: without a window manager (a headless
  // beacon on a bare X server) the window may never be told it is active, and the speaker line
  // must still be taken over at start.
  if (!Activated) QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

void TMainForm::FormActivate() {
  // Only the first activation counts: coming back from a dialog or another program is none.
  if (Activated) return;
  Activated = true;
  if (!DeviceMissed.empty()) ErrorBox(DeviceMissed);
  // The beacon holds the speaker line; the window leaves it as it is.
  if (!BeaconRunsHere.empty()) {
    ErrorBox(BeaconRunsHere);
    return;
  }
  SoundcardMissing = !State.SoundcardPresent;
  if (SoundcardMissing) SayNoSoundcard(Device);
  if (const auto message = Speaker->Activate()) Dialogs.ShowError(*message);
}

void TMainForm::LevelBarChange(int position) {
  LevelBar->SetSelEnd(position);
  if (!BeaconRunsHere.empty()) {
    State.AudioLevel = static_cast<std::uint16_t>(position);  // the beacon's line is its own
    return;
  }
  Speaker->LevelChanged(static_cast<std::uint16_t>(position));
}

void TMainForm::StartButtonClick() {
  Speaker->Refresh();
  if (!State.Playing) {
    PrepareKeying(HasTimetable(State));
    if (!PrepareTimetable()) return;
  }
  Scheduler.StartButtonClick();
}

void TMainForm::TimerTimer() {
  Scheduler.TimerTimer();
  MP.Watch();
  // A sound server that came back during the run comes back with a volume of its own.
  if (State.Playing) Speaker->Refresh();
}

void TMainForm::StartFrameTimer(std::int64_t ms) {
  QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, this,
                     [this] { Scheduler.FrameTimer(); });
}

void TMainForm::StartDialTimer(std::int64_t ms) { DialTimer->start(static_cast<int>(ms)); }

bool TMainForm::PrepareTimetable() {
  Scheduler.SetTimetable(nullptr, nullptr);
  TimetableSound.reset();
  TimetableRun.reset();
  // Without a wave file the scheduler says so, as ever.
  if (!HasTimetable(State) || !MP.IsOpen()) return true;
  const TPttKind keying = ParsePttMethod(State.PttMethod).value_or(TPttMethod{}).Kind;
  TTimetableReview review = ReviewTimetable(State, CwIdText(), keying, Clock.UtcMs());
  if (review.Refusal) {
    ErrorBox(*review.Refusal, "");
    return false;
  }
  const TWsprStation station = review.Wspr.value_or(TWsprStation{});
  std::string error;
  TimetableSound = TTimetableSounds::Make(
      MP, [this] { return State.WaveFile; }, station, ".", error);
  if (!TimetableSound) {
    ErrorBox("Could not make the WSPR sound !", error);
    return false;
  }
  TimetableRun = std::make_unique<TTimetableRule>(State.Timetable, review.QrssSoundMs,
                                                  station.Messages.Texts);
  // Each entry's dial is set through the rig the keying names, once its transmitter's tail
  // after the sound before has passed.
  Scheduler.SetTimetable(TimetableRun.get(), TimetableSound.get(),
                         {&Dials, ParsePttMethod(State.PttMethod).value_or(TPttMethod{}),
                          std::chrono::milliseconds(State.PttTailMs)});
  return true;
}

std::int64_t TMainForm::KeyingLeadMs() {
  // The keying is asked its lead and the rig's answering time before the first sample; the
  // cycle is handed over before that, so that any lead the keying allows starts on time.
  if (!MP.Keyed()) return 0;
  return std::int64_t{State.PttLeadMs} + TPttController::KeyingAllowance.count();
}

std::string TMainForm::CwIdText() const { return ToLatin1(CwIdEdit->text()); }

void TMainForm::SetInfo(const std::string& text) {
  QPalette palette = InfoLabel->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  InfoLabel->setPalette(palette);
  InfoLabel->setText(ToQString(text));
}

void TMainForm::ErrorBox(const std::string& message, const std::string& reason) {
  Dialogs.ShowError(State.AppTitle + "\n\n" + message, reason);
}

void TMainForm::ErrorBoxAfterClick(const std::string& message) {
  // Queued: a box opened inside the focus change would take the mouse press that moved the
  // focus, and the control under the mouse would get that press only after the box, without
  // its release (a level bar would then keep stepping, a button stay down without clicking).
  QTimer::singleShot(0, this, [this, message] { ErrorBoxWhenButtonsUp(message, 0); });
}

void TMainForm::ErrorBoxWhenButtonsUp(const std::string& message, int waitedMs) {
  if (ShutDown) return;
  // The release comes from the window system later than the queued call: wait for it, so the
  // click ends where it began. A state that never clears does not keep the box away for good.
  constexpr int PollMs = 20;
  constexpr int MaxWaitMs = 5000;
  if (QGuiApplication::mouseButtons() != Qt::NoButton && waitedMs < MaxWaitMs) {
    QTimer::singleShot(PollMs, this, [this, message, waitedMs] {
      ErrorBoxWhenButtonsUp(message, waitedMs + PollMs);
    });
    return;
  }
  ErrorBox(message);
}

void TMainForm::EnableSettings(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           MessageBox, CycleEdit, WpmBox, SampleRateBox, StartEdit, DurEdit, CwIdEdit, CwIdLabel,
           SampleRateLabel, CycleLabel, WpmLabel, StartLabel, DurLabel})
    w->setEnabled(enable);
  // The message labels take their caption colour from the group.
  const QColor text =
      enable ? QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText) : Silver;
  QPalette palette = MessageBox->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Text, text);
  }
  MessageBox->setPalette(palette);
}

void TMainForm::ColourMessageLabels(std::uint8_t n) {
  if (n > 8) return;
  const int first = n == 0 ? 1 : n;
  const int last = n == 0 ? 8 : n;
  for (int i = first; i <= last; ++i) {
    QPalette palette = MsgLabel[i]->palette();
    palette.setColor(QPalette::Window, ToQColor(MessageColour(State, i)));
    MsgLabel[i]->setPalette(palette);
  }
}

void TMainForm::MsgLabelClick(int n) {
  State.CurrentMessage = static_cast<std::uint8_t>(n);
  Editor->exec();
  ColourMessageLabels(static_cast<std::uint8_t>(n));
  ShowSlotKeying(n);
}

void TMainForm::CwIdEditChange() {
  State.SettingsChanged = true;
  const std::string cwId = CwIdText();
  State.CwIdLength = CwIdLengthFor(cwId, State.Wpm);
  // The whole length, also where the 16-bit field holds it at its top.
  SetInfo(std::to_string(CwIdSeconds(cwId, State.Wpm)) + " sec.");
  ColourMessageLabels(0);
}

void TMainForm::WpmBoxChange(int row) {
  if (row >= 0 && row < static_cast<int>(WpmRows.size())) State.Wpm = WpmRows[row];
  const std::string cwId = CwIdText();
  State.CwIdLength = CwIdLengthFor(cwId, State.Wpm);
  State.SettingsChanged = true;
  SetInfo(
      MessageTiming(cwId, State.CycleLength, CwIdUnitSeconds(State.Wpm), State.CwIdLength).Info);
  ColourMessageLabels(0);
}

void TMainForm::SampleRateBoxChange(int row) {
  if (row >= 0 && row < static_cast<int>(SampleRateRows.size()))
    State.SampleRate = SampleRateRows[row];
  State.SettingsChanged = true;
}

void TMainForm::CycleEditExit() {
  CycleEdit->setModified(false);
  auto minutes = TryStrToInt(ToLatin1(CycleEdit->text()));
  if (!minutes) {
    CycleEdit->setText(QStringLiteral("1"));
    minutes = 1;
  }
  State.CycleLength = static_cast<std::uint16_t>(static_cast<std::int64_t>(*minutes) * 60);
  State.SettingsChanged = true;
  ColourMessageLabels(0);
}

void TMainForm::StartEditExit() {
  const std::string text = ToLatin1(StartEdit->text());
  if (text.empty()) {
    State.StartTime = -1;
  } else if (ValidTime(text)) {
    const auto field = [&text](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    State.StartTime = field(0) / 24.0 + field(2) / 1440.0 + field(4) / 86400.0;
  } else {
    ErrorBoxAfterClick("Start time is not valid !");
  }
}

void TMainForm::DurEditExit() {
  const auto minutes = TryStrToInt(ToLatin1(DurEdit->text()));
  State.Duration = minutes ? *minutes / 1440.0 : -1;
}

void TMainForm::SaveButtonClick() {
  // The dialog may leave the current directory elsewhere, and every file of the program is
  // named relative to it.
  struct TBackHome {
    const std::string& Dir;
    ~TBackHome() {
      std::error_code ec;
      fs::current_path(Dir, ec);
    }
  } backHome{State.HomeDir};

  const auto chosen = Dialogs.AskSaveFileName(State.AppTitle, "wave files (*.WAV *.wav)");
  if (!chosen || chosen->empty()) return;
  std::string target = *chosen;
  if (!EndsWithWav(target)) target += ".wav";
  const std::string waveFile = (fs::path(State.HomeDir) / State.WaveFile).string();
  // Copying the working file onto itself would lose it at close, when it is deleted.
  if (SameFile(target, waveFile)) {
    ErrorBox("The wave file cannot be saved onto itself !",
             target + ": the working file " + waveFile);
    return;
  }
  std::error_code ec;
  if (fs::exists(target, ec) &&
      !Dialogs.AskYesNo(State.AppTitle + "\n\n" + "Overwrite existing file ?"))
    return;
  const std::string failure = CopyFileReplacing(waveFile, target);
  if (!failure.empty()) ErrorBox("Failed to save file !", failure);
}

void TMainForm::HelpButtonClick() {
  if (!HelpForm) HelpForm = new THelpForm(State.AppTitle, this);
  HelpForm->ShowHelpFile(State.HelpFile, State.HomeDir);
}

void TMainForm::CreateButtonClick() {
  CreateButton->setEnabled(false);
  EnableSettings(false);
  Creating = true;
  TCreateOutcome outcome;
  try {
    outcome = CreateWaveFile(State, CwIdText(), State.WaveFile, *this, DecimalSeparator());
  } catch (const std::exception& e) {
    outcome.Result = TCreateResult::WriteFailed;
    outcome.Message = e.what();
  }
  Creating = false;

  switch (outcome.Result) {
    case TCreateResult::Refused:
      ErrorBox(outcome.Message);
      InfoLabel->clear();
      break;
    case TCreateResult::WriteFailed:
      // The progress text stays, showing how far the file got.
      ErrorBox(outcome.Message);
      break;
    case TCreateResult::CloseFailed:
      ErrorBox(outcome.Message, outcome.Reason);
      break;
    case TCreateResult::Abandoned:
      break;
    case TCreateResult::Done:
      // A beacon started before its sound server finds the card now; the speaker line is taken
      // over as the first activation would have done.
      if (SoundcardMissing && (State.SoundcardPresent = Devices.Present(Device))) {
        SoundcardMissing = false;
        if (const auto message = Speaker->CardFound()) Dialogs.ShowError(*message);
      }
      if (State.SoundcardPresent) {
        StartButton->setEnabled(true);
        SaveButton->setEnabled(true);
        std::string error;
        if (!MP.Open(error)) {
          // The player's reason (no device, no sound server) goes on a line of its own.
          ErrorBox("Could not open MediaPlayer !", error);
          StartButton->setEnabled(false);
        }
      }
      SetInfo(outcome.InfoText);
      State.SettingsChanged = false;
      break;
  }
  CreateButton->setEnabled(true);
  EnableSettings(true);
  if (CloseRequested) close();
}

void TMainForm::WritingBegins() {
  SetInfo("creating file ...");
  QCoreApplication::processEvents();
  MP.Close();
}

void TMainForm::Progress(const std::string& infoText) { InfoLabel->setText(ToQString(infoText)); }

void TMainForm::SetStartCaption(const std::string& caption) {
  StartButton->setText(ToQString(caption));
}

void TMainForm::SetCreateEnabled(bool enabled) { CreateButton->setEnabled(enabled); }

void TMainForm::SetInfoText(const std::string& text) {
  // A play failure's reason may be longer than the line: its middle gives way, so that the
  // start of the reason and the time at its end stay, and the whole text is the label's tooltip.
  const QFontMetrics metrics(InfoLabel->font());
  const int width = InfoLabel->width() - 4;
  QStringList lines = ToQString(text).split(QLatin1Char('\n'));
  bool cut = false;
  for (QString& line : lines) {
    if (metrics.horizontalAdvance(line) <= width) continue;
    line = metrics.elidedText(line, Qt::ElideMiddle, width);
    cut = true;
  }
  SetInfo(text);
  if (cut) InfoLabel->setText(lines.join(QLatin1Char('\n')));
  InfoLabel->setToolTip(cut ? ToQString(text) : QString());
}

void TMainForm::SetTimerActive(bool active) {
  if (active) {
    Timer->start();
  } else {
    Timer->stop();
  }
}

std::string TMainForm::DurationText() { return ToLatin1(DurEdit->text()); }

bool TMainForm::AskYesNo(const std::string& text) { return Dialogs.AskYesNo(text); }

void TMainForm::ShowError(const std::string& text) { Dialogs.ShowError(text); }

std::string TMainForm::TimeText(double dateTime) {
  // The locale's long time format, without the time zone it may carry.
  const QLocale locale;
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(TimeOfDayMs(dateTime)));
  return ToLatin1(locale.toString(time, format.trimmed()));
}

bool TMainForm::KeepAlive() {
  QCoreApplication::processEvents();
  return !CloseRequested;
}

}  // namespace varnel
