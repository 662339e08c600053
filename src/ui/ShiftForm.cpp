/*
 * Supplies what a number dialog needs to edit a slot's shift: a range from MinShift to MaxShift
 * that does not depend on the slot, access to slot.Shift, the unit and the error text.
 */
#include "ui/ShiftForm.h"

namespace varnel {

TShiftForm::TShiftForm(TBeaconState& state, IDialogs& dialogs, QWidget* parent)
    : TSlotNumberForm(state, dialogs, "Shift", "Shift (Hz) :", parent) {}

std::uint32_t TShiftForm::Minimum(const tQRSS&) const { return MinShift; }

std::uint32_t TShiftForm::Maximum(const tQRSS&) const { return MaxShift; }

std::uint16_t TShiftForm::Value(const tQRSS& slot) const { return slot.Shift; }

void TShiftForm::Store(tQRSS& slot, std::uint16_t value) const { slot.Shift = value; }

std::string TShiftForm::Unit() const { return "Hz"; }

std::string TShiftForm::ErrorText() const { return "Error : shift not valid"; }

}  // namespace varnel
