/*
 * Lets the user change how one message slot is keyed. Open notes the slot, ticks its mode and
 * shows the menu; the click handlers then work on that noted slot, change it directly or through a
 * number dialog, and call Changed so that its label can follow.
 */
#include "ui/SlotMenu.h"

#include <QAction>
#include <QActionGroup>

#include "ui/SlotNumberForm.h"

namespace varnel {

// The mode is named in every case, the shift for modes other than Cw, and the edges when they
// differ from the default. A Cw slot with default edges gives the mode's name alone.
std::string SlotKeyingText(const tQRSS& slot) {
  std::string tip = KeyingModeName(slot.Mode);
  if (slot.Mode != TKeyingMode::Cw) tip += ", shift " + std::to_string(slot.Shift) + " Hz";
  if (slot.EdgeMs != DefaultEdgeMs) tip += ", key edges " + std::to_string(slot.EdgeMs) + " ms";
  return tip;
}

TSlotMenu::TSlotMenu(TBeaconState& state, IDialogs& dialogs, QWidget* form,
                     std::function<bool()> locked, std::function<void(int)> changed)
    : QMenu(form), State(state), Locked(std::move(locked)), Changed(std::move(changed)) {
  setObjectName(QStringLiteral("SlotMenu"));
  ModeGroup = new QActionGroup(this);
  ModeGroup->setObjectName(QStringLiteral("ModeGroup"));
  ModeGroup->setExclusive(true);
  auto mode = [this](const char* name, TKeyingMode keying) {
    QAction* a = addAction(QString::fromLatin1(KeyingModeName(keying)));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    ModeGroup->addAction(a);
    // triggered comes from the user's choice, not from setChecked, so the tick set in Open does
    // not change a slot.
    connect(a, &QAction::triggered, this, [this, keying] { ModeActionClick(keying); });
    return a;
  };
  CwAction = mode("CwAction", TKeyingMode::Cw);
  FskCwAction = mode("FskCwAction", TKeyingMode::FskCw);
  DfcwAction = mode("DfcwAction", TKeyingMode::Dfcw);
  addSeparator();
  ShiftAction = addAction(QStringLiteral("Shift..."));
  ShiftAction->setObjectName(QStringLiteral("ShiftAction"));
  EdgeAction = addAction(QStringLiteral("Key edges..."));
  EdgeAction->setObjectName(QStringLiteral("EdgeAction"));
  connect(ShiftAction, &QAction::triggered, this, &TSlotMenu::ShiftActionClick);
  connect(EdgeAction, &QAction::triggered, this, &TSlotMenu::EdgeActionClick);
  // The dialogs belong to the window, not to the menu, which is a popup of its own.
  ShiftForm = new TSlotNumberForm(State, dialogs, ShiftNumber, form);
  EdgeForm = new TSlotNumberForm(State, dialogs, EdgeNumber, form);
}

// `n` indexes State.Qrss unchecked. The slot is stored because popup returns at once, before a
// choice is made.
void TSlotMenu::Open(int n, const QPoint& globalPos) {
  MenuSlot = n;
  const bool open = !Locked();
  for (QAction* action : actions()) action->setEnabled(open);
  const TKeyingMode mode = State.Qrss[n].Mode;
  (mode == TKeyingMode::FskCw  ? FskCwAction
   : mode == TKeyingMode::Dfcw ? DfcwAction
                               : CwAction)
      ->setChecked(true);
  popup(globalPos);
}

void TSlotMenu::ModeActionClick(TKeyingMode mode) {
  // Asked again although Open disabled the entries, since the settings may become locked while the
  // menu is up.
  if (Locked()) return;
  tQRSS& slot = State.Qrss[MenuSlot];
  // Choosing the mode already set does not mark the settings as changed.
  if (slot.Mode != mode) {
    slot.Mode = mode;
    State.SettingsChanged = true;
  }
  // The mode sets how long the message lasts, and so its colour.
  Changed(MenuSlot);
}

void TSlotMenu::ShiftActionClick() {
  if (Locked()) return;
  ShiftForm->Edit(MenuSlot);
  // Edit returns when the dialog closes. Its result is not needed: after a cancel the slot is
  // unchanged and the label is merely refreshed.
  Changed(MenuSlot);
}

void TSlotMenu::EdgeActionClick() {
  if (Locked()) return;
  EdgeForm->Edit(MenuSlot);
  Changed(MenuSlot);
}

}  // namespace varnel
