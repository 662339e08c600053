#pragma once

#include "base/Colour.h"
#include "settings/BeaconState.h"

namespace varnel {

// Background colour of slot i's label (1..8), judged in the slot's own keying mode.
TColour MessageColour(const TBeaconState& state, int i);

}  // namespace varnel
