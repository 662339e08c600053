#pragma once

#include <QDialog>

#include "settings/BeaconState.h"
#include "ui/Dialogs.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace varnel {

class TEditBox;

// The message editor: a modal dialog that edits the slot CurrentMessage of the beacon state,
// with the timing of the message against the cycle shown as it is typed.
class TMessageForm : public QDialog {
  Q_OBJECT

 public:
  TMessageForm(TBeaconState& state, IDialogs& dialogs, QWidget* parent = nullptr);

  // Fills every box from the slot; runs at each showing, so cancelled edits leave no trace.
  void FormActivate();
  void OkButtonClick();
  void CancelButtonClick();
  void MsgEditKeyUp();
  void DotEditChange();

 protected:
  void showEvent(QShowEvent* event) override;
  // Enter and Escape press neither button.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowError(const std::string& message);
  void ShowTiming(const std::string& text, std::uint16_t dotLength);

  TBeaconState& State;
  IDialogs& Dialogs;

  QLabel* QrssLabel;
  QLabel* InfoLabel;
  QLabel* MsgLabel;
  TEditBox* MsgEdit;
  QLabel* DotLabel;
  TEditBox* DotEdit;
  QLabel* FreqLabel;
  TEditBox* FreqEdit;
  QLabel* AttLabel;
  TEditBox* AttEdit;
  QCheckBox* DisableBox;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace varnel
