// varnel: the beacon's window. Its own options are read first; QApplication takes Qt's.
#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <variant>

#include "alsa/AlsaMediaPlayer.h"
#include "alsa/AlsaMessages.h"
#include "alsa/AlsaSoundDevices.h"
#include "clock/SystemClock.h"
#include "hamlib/HamlibPtt.h"
#include "hamlib/HamlibRigDial.h"
#include "settings/BeaconState.h"
#include "settings/WorkFolder.h"
#include "ui/AppIcon.h"
#include "ui/MainForm.h"
#include "ui/QtDialogs.h"
#include "ui/SignalCloser.h"
#include "ui/WindowArguments.h"
#include "ui/WindowDestroyCloser.h"

int main(int argc, char* argv[]) {
  const auto command = varnel::ParseWindowArguments(argc, argv);
  if (const auto* usage = std::get_if<varnel::TWindowUsageError>(&command)) {
    std::fprintf(stderr, "%s\n", usage->Line.c_str());
    return 2;
  }
  switch (std::get<varnel::TWindowCommand>(command)) {
    case varnel::TWindowCommand::Version:
      std::fputs(varnel::WindowVersionText().c_str(), stdout);
      return 0;
    case varnel::TWindowCommand::Help:
      std::fputs(varnel::WindowUsageText().c_str(), stdout);
      return 0;
    case varnel::TWindowCommand::Run:
      break;
  }

  // Every file of the window is named relative to the current folder, so the folder it works
  // in becomes the current one before the window reads its settings.
  const varnel::TStartFolder start = varnel::ReadStartFolder();
  const varnel::TEnteredFolder entered = varnel::EnterWorkFolder(start);
  if (!entered.Problem.empty())
    std::fprintf(stderr, "varnel: %s; working in %s\n", entered.Problem.c_str(),
                 entered.Dir.c_str());

  QApplication app(argc, argv);
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("varnel"));
  // The windows' own icon, for a desktop that does not take it from the menu entry (X11).
  QApplication::setWindowIcon(varnel::AppIcon());
  // The window has a fixed pixel layout; Fusion draws it the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  // Sound failures reach the user through the window's own messages.
  varnel::SilenceAlsaMessages();

  varnel::TBeaconState& state = varnel::Beacon();
  varnel::TQtDialogs dialogs(state);
  varnel::TAlsaMediaPlayer player;
  varnel::TSystemClock clock;
  varnel::TAlsaSoundDevices devices;
  varnel::THamlibPttFactory keying;
  varnel::THamlibRigDialFactory dials;
  varnel::TMainForm mainForm(state, dialogs, player, clock, devices, keying, dials);
  varnel::TSignalCloser closer(mainForm);
  mainForm.show();
  varnel::TWindowDestroyCloser destroyCloser(mainForm);
  return app.exec();
}
