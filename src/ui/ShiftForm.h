#pragma once

#include "ui/SlotNumberForm.h"

namespace varnel {

// The shift of a slot's upper tone above its frequency in whole hertz (FSK-CW and DFCW).
class TShiftForm : public TSlotNumberForm {
  Q_OBJECT

 public:
  TShiftForm(TBeaconState& state, IDialogs& dialogs, QWidget* parent = nullptr);

 protected:
  std::uint32_t Minimum(const tQRSS& slot) const override;
  std::uint32_t Maximum(const tQRSS& slot) const override;
  std::uint16_t Value(const tQRSS& slot) const override;
  void Store(tQRSS& slot, std::uint16_t value) const override;
  std::string Unit() const override;
  std::string ErrorText() const override;
};

}  // namespace varnel
