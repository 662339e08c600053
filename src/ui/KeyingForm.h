#pragma once

#include <QDialog>
#include <memory>

#include "keying/PttFactory.h"
#include "keying/PttMethod.h"
#include "settings/BeaconState.h"
#include "ui/Dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace varnel {

class TPttCheck;

// "Transmitter keying...": how the transmitter is keyed (none, a rigctld, the rig's own PTT
// command, a serial port's RTS or DTR, a CM108 GPIO), the lead and tail times, and keying for
// each cycle rather than for the whole run. OK stores them in the beacon state; Check asks the
// rig whether it answers, without keying it.
class TKeyingForm : public QDialog {
  Q_OBJECT

 public:
  TKeyingForm(TBeaconState& state, IDialogs& dialogs, IPttFactory& factory,
              QWidget* parent = nullptr);
  ~TKeyingForm() override;

  // Fills every control from the state; runs at each showing.
  void FormActivate();
  void WayBoxChange(int row);
  void CheckButtonClick();
  void OkButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The way of keying the controls describe, or the reason they describe none.
  std::optional<TPttMethod> MethodFromControls(std::string& error) const;
  void ShowCheck();

  TBeaconState& State;
  IDialogs& Dialogs;
  IPttFactory& Factory;
  bool ModelsLoaded = false;
  std::unique_ptr<TPttCheck> Check;

  QLabel* WayLabel;
  QComboBox* WayBox;
  QStackedWidget* WayPages;
  QLabel* NoneNote;
  QLabel* HostLabel;
  QLineEdit* HostEdit;
  QLabel* NetPortLabel;
  QLineEdit* NetPortEdit;
  QLabel* ModelLabel;
  QComboBox* ModelBox;
  QLabel* RigPortLabel;
  QLineEdit* RigPortEdit;
  QLabel* BaudLabel;
  QComboBox* BaudBox;
  QLabel* SerialPortLabel;
  QLineEdit* SerialPortEdit;
  QLabel* Cm108DeviceLabel;
  QLineEdit* Cm108DeviceEdit;
  QLabel* GpioLabel;
  QComboBox* GpioBox;
  QLabel* LeadLabel;
  QLineEdit* LeadEdit;
  QLabel* TailLabel;
  QLineEdit* TailEdit;
  QCheckBox* PerCycleBox;
  QPushButton* CheckButton;
  QLabel* CheckLabel;
  QTimer* CheckTimer;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace varnel
