/*
 * Runs the station's context menu and the dialogs behind it. The choices that need a quiet station
 * are greyed when the menu opens and ask StationIdle again when they run. The timetable, device
 * and keying dialogs live on the stack for one exec, while the preview and tune windows are made
 * once, belong to Form and stay open beside the main window. A tune borrows the host's player
 * through TuneBegins, and either the Ended signal or the failed start gives it back through
 * TuneEnds.
 */
#include "ui/StationMenu.h"

#include <QAction>
#include <filesystem>

#include "synth/TuneTone.h"
#include "ui/KeyingForm.h"
#include "ui/PreviewForm.h"
#include "ui/SoundDeviceForm.h"
#include "ui/TimetableForm.h"
#include "ui/TuneForm.h"

namespace varnel {

TStationMenu::TStationMenu(TBeaconState& state, IDialogs& dialogs, ISoundDevices& devices,
                           IPttFactory& keying, IStationHost& host, QWidget* form)
    : QMenu(form),
      State(state),
      Dialogs(dialogs),
      Devices(devices),
      Keying(keying),
      Host(host),
      Form(form) {
  setObjectName(QStringLiteral("ContextMenu"));
  auto action = [this](const char* name, const char* text) {
    QAction* a = addAction(QString::fromLatin1(text));
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  LockAction = action("LockAction", "Lock cycles to UTC frames");
  LockAction->setCheckable(true);
  TimetableAction = action("TimetableAction", "Timetable...");
  PreviewAction = action("PreviewAction", "Preview...");
  TuneAction = action("TuneAction", "Tune...");
  addSeparator();
  SoundDeviceAction = action("SoundDeviceAction", "Sound device...");
  KeyingAction = action("KeyingAction", "Transmitter keying...");
  connect(LockAction, &QAction::toggled, this, &TStationMenu::LockActionClick);
  connect(TimetableAction, &QAction::triggered, this, &TStationMenu::TimetableActionClick);
  connect(PreviewAction, &QAction::triggered, this, &TStationMenu::PreviewActionClick);
  connect(TuneAction, &QAction::triggered, this, &TStationMenu::TuneActionClick);
  connect(SoundDeviceAction, &QAction::triggered, this, &TStationMenu::SoundDeviceClick);
  connect(KeyingAction, &QAction::triggered, this, &TStationMenu::KeyingClick);
}

TStationMenu::~TStationMenu() = default;

// A changed check mark fires toggled, so LockActionClick writes the same value back into State.
void TStationMenu::ShowSettings() { LockAction->setChecked(State.LockToUtcFrames); }

void TStationMenu::Open(const QPoint& globalPos) {
  // The device and the keying stay as they are while a run, a Create or a tune uses them.
  const bool idle = Host.StationIdle();
  SoundDeviceAction->setEnabled(idle);
  KeyingAction->setEnabled(idle);
  TuneAction->setEnabled(idle);
  TimetableAction->setEnabled(idle);
  // popup returns at once, so the station can become busy while the menu is still open; that is
  // why the handlers test for idle again.
  popup(globalPos);
}

void TStationMenu::CloseWindows() {
  // Closing the tune window stops its run and emits Ended, so the wave file is removed and the
  // host gets its player back here too.
  if (TuneForm) TuneForm->close();
  if (PreviewForm) PreviewForm->close();
}

void TStationMenu::LockActionClick(bool checked) {
  // Read at Start: a run keeps the timing it began with.
  State.LockToUtcFrames = checked;
}

void TStationMenu::TimetableActionClick() {
  // As the keying, it waits while a run, a Create or a tune uses the settings.
  if (!Host.StationIdle()) return;
  TTimetableForm form(
      State.AppTitle, [this] { return Host.UtcMs(); }, Form);
  form.Fill(State, Host.CwIdText());
  if (form.exec() != QDialog::Accepted) return;
  // Only an accepted form reaches State; after Cancel the settings are as before.
  form.Take(State);
}

void TStationMenu::PreviewActionClick() {
  if (!PreviewForm)
    PreviewForm = new TPreviewForm(
        State, [this] { return Host.CwIdText(); }, Form);
  PreviewForm->show();
  PreviewForm->raise();
  PreviewForm->activateWindow();
}

void TStationMenu::TuneActionClick() {
  if (!Host.StationIdle()) return;
  const TTuneTone tone = TuneToneFor(State, Host.CwIdText());
  // A refused tone or a missing sound card ends the attempt before a file is written or the host
  // is asked for its player.
  if (tone.Refusal) return ErrorBox(*tone.Refusal);
  if (!State.SoundcardPresent) return ErrorBox("No soundcard found !");
  TuneWave = TuneWavePath();
  if (const auto failure = WriteTuneWave(tone, State.SampleRate, DefaultTuneSeconds, TuneWave))
    return ErrorBox("Could not write the tuning tone !", *failure);
  if (!TuneForm) {
    TuneForm = new TTuneForm(State.AppTitle, Form);
    // Connected once, together with making the window: a connection for each tune would call
    // TuneEnds several times at one ending. The path is read from TuneWave when the signal comes,
    // so it is the current tune's file.
    connect(TuneForm, &TTuneForm::Ended, this, [this] {
      std::error_code ec;
      std::filesystem::remove(TuneWave, ec);
      Host.TuneEnds();
    });
  }
  std::string problem;
  // TuneBegins runs before Start is entered, so the host is already locked if Start fails. Start
  // emits no Ended in that case, and this branch has to remove the file and call TuneEnds itself.
  if (!TuneForm->Start(Host.TuneBegins(), tone, DefaultTuneSeconds, TuneWave, problem)) {
    std::error_code ec;
    std::filesystem::remove(TuneWave, ec);
    Host.TuneEnds();
    return ErrorBox("Could not open MediaPlayer !", problem);
  }
  TuneForm->show();
  TuneForm->raise();
}

void TStationMenu::SoundDeviceClick() {
  if (!Host.StationIdle()) return;
  TSoundDeviceForm form(State.AppTitle, Form);
  const std::string& device = Host.PlayDevice();
  // The form selects the saved setting, which can differ from the device in use. With "usb" saved
  // and "default" playing, the note says that "usb" was not found and that this session plays on
  // "default".
  const std::string note = device == State.SoundDevice
                               ? std::string()
                               : "\"" + State.SoundDevice +
                                     "\" was not found at start-up; this session plays on \"" +
                                     device + "\".";
  form.Fill(Devices.PlaybackDevices(), State.SoundDevice, note);
  if (form.exec() != QDialog::Accepted) return;
  Host.ChangeSoundDevice(form.DeviceName());
}

void TStationMenu::KeyingClick() {
  if (!Host.StationIdle()) return;
  TKeyingForm form(State, Dialogs, Keying, Form);
  form.exec();
}

void TStationMenu::ErrorBox(const std::string& message, const std::string& reason) {
  Dialogs.ShowError(State.AppTitle + "\n\n" + message, reason);
}

}  // namespace varnel
