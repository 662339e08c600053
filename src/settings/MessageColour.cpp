/*
 * Turns a slot's timing verdict into its label colour; a disabled slot is settled before any
 * timing is worked out.
 */
#include "settings/MessageColour.h"

#include "morse/MessageTiming.h"

namespace varnel {

TColour MessageColour(const TBeaconState& state, int i) {
  const tQRSS& slot = state.Qrss[i];
  if (!slot.Enabled) return state.ColourDisabled;
  switch (MessageTiming(slot.Text, state.CycleLength, slot.DotLength, state.CwIdLength, slot.Mode)
              .Code) {
    case CodeFits:
      return state.ColourFits;
    case CodeInterCycle:
      return state.ColourInterCycle;
    // Every code but the two above shows as overflow.
    default:
      return state.ColourOverflow;
  }
}

}  // namespace varnel
