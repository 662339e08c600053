// varnel: the beacon's window. It takes no options of its own; QApplication consumes Qt's.
#include <QApplication>
#include <QStyleFactory>

#include "playback/AlsaMediaPlayer.h"
#include "playback/AlsaMessages.h"
#include "playback/AlsaMixerBackend.h"
#include "playback/SoundcardPresent.h"
#include "playback/SystemClock.h"
#include "settings/BeaconState.h"
#include "ui/MainForm.h"
#include "ui/QtDialogs.h"
#include "ui/SignalCloser.h"
#include "ui/WindowDestroyCloser.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The window has a fixed pixel layout; Fusion draws it the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  // Sound failures reach the user through the window's own messages.
  varnel::SilenceAlsaMessages();

  varnel::TBeaconState& state = varnel::Beacon();
  varnel::TQtDialogs dialogs(state);
  varnel::AlsaMediaPlayer player;
  varnel::TSystemClock clock;
  varnel::AlsaMixerBackend mixer;
  varnel::TMainForm mainForm(state, dialogs, player, clock, mixer,
                             [] { return varnel::SoundcardPresent(); });
  varnel::TSignalCloser closer(mainForm);
  mainForm.show();
  varnel::TWindowDestroyCloser destroyCloser(mainForm);
  return app.exec();
}
