// varnel: the beacon's window. It takes no options of its own; QApplication consumes Qt's.
#include <QApplication>
#include <QStyleFactory>

#include "settings/BeaconState.h"
#include "ui/MainForm.h"
#include "ui/NullMediaPlayer.h"
#include "ui/QtDialogs.h"
#include "ui/SignalCloser.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The window has a fixed pixel layout; Fusion draws it the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);

  varnel::TBeaconState& state = varnel::Beacon();
  varnel::TQtDialogs dialogs(state);
  varnel::TNullMediaPlayer player;
  varnel::TMainForm mainForm(state, dialogs, player);
  varnel::TSignalCloser closer(mainForm);
  mainForm.show();
  return app.exec();
}
