// grab_windows <folder>: draws the windows with a sample beacon and saves them as
// main-window.png, message-editor.png, preview-window.png, sound-device.png and keying.png,
// the pictures of the documentation.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "clock/SystemClock.h"
#include "settings/BeaconState.h"
#include "support/FakeMixer.h"
#include "support/FakePlayer.h"
#include "support/FakePtt.h"
#include "support/FakeRigDial.h"
#include "support/FakeSoundDevices.h"
#include "ui/KeyingForm.h"
#include "ui/MainForm.h"
#include "ui/MessageForm.h"
#include "ui/PreviewForm.h"
#include "ui/QtDialogs.h"
#include "ui/SoundDeviceForm.h"

namespace {

// Slots that show every label colour: fits, inter-cycle space only, overflow and disabled.
constexpr const char* SampleSettings =
    "S1 TRUE\r\nM1 DL1ABC JO62\r\nD1 3\r\nF1 800\r\nA1 0\r\n"
    "S2 TRUE\r\nM2 VVV\r\nD2 6\r\nF2 810\r\nA2 6\r\n"
    "S3 TRUE\r\nM3 CQ CQ DE DL1ABC\r\nD3 6\r\nF3 820\r\nA3 10\r\n"
    "S4 TRUE\r\nM4 DL1AB\r\nD4 9\r\nF4 830\r\nA4 20\r\n"
    "CY 600\r\nSR 11025\r\nID DL1ABC\r\nSP 20\r\nLV 65\r\n";

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Fusion is drawn by Qt itself, so the pictures do not take on the style of the desktop they are
  // made on.
  QApplication::setStyle(QStringLiteral("Fusion"));
  if (argc != 2) {
    std::fprintf(stderr, "usage: grab_windows <folder>\n");
    return 2;
  }
  // Made absolute before the current directory changes below; a relative folder would otherwise
  // point into the temporary directory, which is deleted at exit.
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

  // The window works on files in the current directory, so it gets a temporary one holding the
  // sample settings. Declared before the form, the directory is removed only after the form is
  // destroyed.
  QTemporaryDir home;
  QDir::setCurrent(home.path());
  QFile settings(QStringLiteral("Varnel.set"));
  if (!settings.open(QIODevice::WriteOnly) || settings.write(SampleSettings) < 0) return 1;
  // QFile buffers its writes; closing puts the settings on disk before the main form is built.
  settings.close();

  varnel::TBeaconState& state = varnel::Beacon();
  varnel::TQtDialogs dialogs(state);
  varnel::TFakePlayer player;
  varnel::TSystemClock clock;
  varnel::TFakeMixer mixer(varnel::TLine::Stereo);
  bool present = true;
  varnel::TFakeSoundDevices devices(mixer, present);
  devices.Listed = {{"default", "Playback/recording through the PulseAudio sound server"},
                    {"null", "Discard all samples (playback) or generate zero samples (capture)"},
                    {"pulse", "PulseAudio Sound Server"},
                    {"sysdefault:CARD=CODEC", "USB Audio CODEC, USB Audio Default Audio Device"},
                    {"front:CARD=CODEC,DEV=0", "USB Audio CODEC, USB Audio Front output / input"},
                    {"plughw:CARD=CODEC,DEV=0",
                     "USB Audio CODEC, USB Audio Hardware device with all software conversions"}};
  varnel::TFakePttFactory keying;
  varnel::TFakeRigDialFactory dials(std::make_shared<varnel::TFakeDialRig>());
  // The form is handed the state and the fakes declared above, so it comes after them and is
  // destroyed before them.
  varnel::TMainForm mainForm(state, dialogs, player, clock, devices, keying, dials);
  mainForm.show();
  mainForm.WpmBoxChange(4);  // the info line with the identification's timing
  QApplication::processEvents();
  bool saved = mainForm.grab().save(folder + QStringLiteral("/main-window.png"));

  // Selects slot 4 before the editor is fetched and shown, so that the picture has that slot's
  // message.
  state.CurrentMessage = 4;
  varnel::TMessageForm& editor = mainForm.MessageForm();
  editor.show();
  QApplication::processEvents();
  // The save stands before && so that it runs even when an earlier picture failed; saved stays
  // false from the first failure on.
  saved = editor.grab().save(folder + QStringLiteral("/message-editor.png")) && saved;
  editor.hide();

  // Slot 3 overflows the cycle (for its label's colour), which Create and the preview refuse.
  state.Qrss[3].Enabled = false;
  mainForm.PreviewActionClick();
  auto* preview = mainForm.findChild<varnel::TPreviewForm*>(QStringLiteral("PreviewForm"));
  preview->findChild<QComboBox*>(QStringLiteral("NoiseBox"))->setCurrentIndex(2);  // 10 dB
  preview->SettingsCheck();
  // Keeps handling events while the preview works, for at most 120 seconds. On a timeout the
  // program ends with 1 and the last two pictures are not made.
  if (!QTest::qWaitFor([preview] { return !preview->Working(); }, 120000)) return 1;
  saved = preview->grab().save(folder + QStringLiteral("/preview-window.png")) && saved;

  varnel::TSoundDeviceForm deviceForm(state.AppTitle, &mainForm);
  // The selected name is one of those in devices.Listed, so the dialog can show it as the current
  // choice.
  deviceForm.Fill(devices.PlaybackDevices(), "plughw:CARD=CODEC,DEV=0", "");
  deviceForm.show();
  QApplication::processEvents();
  saved = deviceForm.grab().save(folder + QStringLiteral("/sound-device.png")) && saved;
  deviceForm.hide();

  // Set only now, after the main window's picture is taken and before the keying form is built on
  // the same state.
  state.PttMethod = "rigctld:127.0.0.1:4532";
  varnel::TKeyingForm keyingForm(state, dialogs, keying, &mainForm);
  keyingForm.show();
  QApplication::processEvents();
  saved = keyingForm.grab().save(folder + QStringLiteral("/keying.png")) && saved;
  // Success means that all five pictures were saved.
  return saved ? 0 : 1;
}
