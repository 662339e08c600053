/*
 * Supplies TSlotNumberForm with the key edge's limits, field and texts.
 */
#include "ui/EdgeForm.h"

namespace varnel {

TEdgeForm::TEdgeForm(TBeaconState& state, IDialogs& dialogs, QWidget* parent)
    : TSlotNumberForm(state, dialogs, "Edge", "Key edges (ms) :", parent) {}

std::uint32_t TEdgeForm::Minimum(const tQRSS&) const { return MinEdgeMs; }

std::uint32_t TEdgeForm::Maximum(const tQRSS& slot) const {
  // Should the dot length's limit fall below MinEdgeMs, the maximum is raised to it, so the range
  // keeps one valid value instead of being empty.
  return std::max<std::uint32_t>(MaxEdgeMs(slot.DotLength), MinEdgeMs);
}

std::uint16_t TEdgeForm::Value(const tQRSS& slot) const { return slot.EdgeMs; }

void TEdgeForm::Store(tQRSS& slot, std::uint16_t value) const { slot.EdgeMs = value; }

std::string TEdgeForm::Unit() const { return "ms"; }

std::string TEdgeForm::ErrorText() const { return "Error : key edge not valid"; }

}  // namespace varnel
