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

// One whole number of a slot beyond what the message editor sets: where it is kept, the range
// it may take and the words its dialog shows.
struct TSlotNumber {
  // Prefixes the objectNames of the dialog ("EdgeForm"), its caption ("EdgeLabel") and its box
  // ("EdgeEdit").
  const char* Name;
  const char* Caption;    // "Key edges (ms) :"
  const char* Unit;       // "Hz", "ms"
  const char* ErrorText;  // the editor's kind of error line: "Error : shift not valid"
  std::uint16_t tQRSS::*Field;
  std::uint32_t (*Minimum)(const tQRSS& slot);
  std::uint32_t (*Maximum)(const tQRSS& slot);
};

// The shift of a slot's upper tone above its frequency in whole hertz (FSK-CW and DFCW).
extern const TSlotNumber ShiftNumber;
// The length of a slot's key edges in milliseconds, from MinEdgeMs to half its dot length.
extern const TSlotNumber EdgeNumber;

// A small modal dialog that asks for one number of a slot, shows the range it may take and
// stores it on OK.
class TSlotNumberForm : public QDialog {
  Q_OBJECT

 public:
  TSlotNumberForm(TBeaconState& state, IDialogs& dialogs, const TSlotNumber& number,
                  QWidget* parent = nullptr);

  // Opens the dialog for slot n (1..8) and returns when it closes; true when OK stored a value.
  bool Edit(int n);

  // Fills the dialog from the slot; runs at each showing.
  void FormActivate();
  void OkButtonClick();
  void CancelButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TBeaconState& State;
  IDialogs& Dialogs;
  const TSlotNumber& Number;
  int Slot = 1;

  QLabel* SlotLabel;
  QLabel* ValueLabel;
  TEditBox* ValueEdit;
  QLabel* RangeLabel;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace varnel
