#pragma once

#include <QMenu>
#include <functional>
#include <string>

#include "morse/KeyingMode.h"
#include "settings/BeaconState.h"
#include "ui/Dialogs.h"

class QAction;
class QActionGroup;

namespace varnel {

class TSlotNumberForm;

// "CW, shift 5 Hz, key edges 600 ms": how slot `slot` keys beyond what the message editor
// shows, as its label's tooltip says it.
std::string SlotKeyingText(const tQRSS& slot);

// The message labels' menu (right click on a label): the slot's keying mode (CW, FSK-CW,
// DFCW), its shift and its key edges. Its choices do nothing while the settings are locked (a
// Create or a run), so no slot changes under the beacon.
class TSlotMenu : public QMenu {
  Q_OBJECT

 public:
  // `form` is the window the dialogs belong to; `locked` says whether the settings are locked;
  // `changed` is told of a slot whose keying may have changed, to recolour its label.
  TSlotMenu(TBeaconState& state, IDialogs& dialogs, QWidget* form, std::function<bool()> locked,
            std::function<void(int)> changed);

  // Opens the menu of slot n (1..8) at `globalPos`.
  void Open(int n, const QPoint& globalPos);
  // The choices, for the slot whose label opened the menu.
  void ModeActionClick(TKeyingMode mode);
  void ShiftActionClick();
  void EdgeActionClick();

 private:
  TBeaconState& State;
  std::function<bool()> Locked;
  std::function<void(int)> Changed;
  int MenuSlot = 1;  // the slot whose label opened the menu
  QActionGroup* ModeGroup = nullptr;
  QAction* CwAction = nullptr;
  QAction* FskCwAction = nullptr;
  QAction* DfcwAction = nullptr;
  QAction* ShiftAction = nullptr;
  QAction* EdgeAction = nullptr;
  TSlotNumberForm* ShiftForm = nullptr;
  TSlotNumberForm* EdgeForm = nullptr;
};

}  // namespace varnel
