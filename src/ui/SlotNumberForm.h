#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "settings/BeaconState.h"
#include "ui/Dialogs.h"

class QLabel;
class QPushButton;

namespace varnel {

class TEditBox;

// A small modal dialog that asks for one whole number of a slot, shows the range it may take
// and stores it on OK. The slot's own choices beyond the message editor (its key edges, its
// shift) each have one; `name` prefixes the objectNames of the dialog ("EdgeForm"), its
// caption ("EdgeLabel") and its box ("EdgeEdit").
class TSlotNumberForm : public QDialog {
  Q_OBJECT

 public:
  // Opens the dialog for slot n (1..8) and returns when it closes; true when OK stored a value.
  bool Edit(int n);

  // Fills the dialog from the slot; runs at each showing.
  void FormActivate();
  void OkButtonClick();
  void CancelButtonClick();

 protected:
  TSlotNumberForm(TBeaconState& state, IDialogs& dialogs, const char* name, const char* caption,
                  QWidget* parent);

  virtual std::uint32_t Minimum(const tQRSS& slot) const = 0;
  virtual std::uint32_t Maximum(const tQRSS& slot) const = 0;
  virtual std::uint16_t Value(const tQRSS& slot) const = 0;
  virtual void Store(tQRSS& slot, std::uint16_t value) const = 0;
  // "Hz", "ms"
  virtual std::string Unit() const = 0;
  // The editor's kind of error line: "Error : shift not valid".
  virtual std::string ErrorText() const = 0;

  void showEvent(QShowEvent* event) override;

 private:
  TBeaconState& State;
  IDialogs& Dialogs;
  int Slot = 1;

  QLabel* SlotLabel;
  QLabel* ValueLabel;
  TEditBox* ValueEdit;
  QLabel* RangeLabel;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace varnel
