#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "sound/SoundDevices.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varnel {

// "Sound device...": the playback devices ALSA names, with their descriptions, and the name of
// the one to play on, which may also be typed (a device of the operator's own configuration
// that gives no hint). The choice is a name, never a place in the list.
class TSoundDeviceForm : public QDialog {
  Q_OBJECT

 public:
  TSoundDeviceForm(const std::string& title, QWidget* parent = nullptr);

  // Lists `devices` and selects `current` (typed into the name box when it is not listed);
  // `note` says something about the current device (empty for nothing).
  void Fill(const std::vector<TSoundDevice>& devices, const std::string& current,
            const std::string& note);
  // The device name as it stands in the name box, without spaces around it.
  std::string DeviceName() const;

  void DeviceListChange();
  void OkButtonClick();

 private:
  QLabel* DeviceLabel;
  QListWidget* DeviceList;
  QLabel* NameLabel;
  QLineEdit* DeviceEdit;
  QLabel* NoteLabel;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace varnel
