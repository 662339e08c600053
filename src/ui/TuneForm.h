#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "synth/TuneTone.h"

class QLabel;
class QPushButton;
class QTimer;

namespace varnel {

class TKeyedPlayer;
class TTuneRun;

// "Tune...": the tuning tone with the transmitter keyed as the settings say, what plays, the
// seconds left and Stop. The window's level bar stays live meanwhile, so the drive can be set on
// the tone. Closing the dialog stops the tone too.
class TTuneForm : public QDialog {
  Q_OBJECT

 public:
  TTuneForm(const std::string& title, QWidget* parent);
  ~TTuneForm() override;

  // Plays `tone` from `wavePath` (`seconds` long) through `player`; false with the player's
  // reason when it cannot play at all.
  bool Start(TKeyedPlayer& player, const TTuneTone& tone, int seconds, const std::string& wavePath,
             std::string& problem);
  // The tone stops at once and the transmitter is unkeyed the tail after it.
  void StopButtonClick();
  bool Tuning() const;

 signals:
  // The tune is over (played out, stopped or failed): its player is free again.
  void Ended();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void TuneTimerTick();
  void Finish();

  std::unique_ptr<TTuneRun> Run;
  std::string What;  // the tone, as TuneToneText says it
  int Seconds = 0;
  QLabel* InfoLabel = nullptr;
  QPushButton* StopButton = nullptr;
  QTimer* Timer = nullptr;
};

}  // namespace varnel
