/*
 * Builds the start-up values and holds the shared state.
 */
#include "settings/BeaconState.h"

namespace varnel {

tQRSS DefaultSlot(int n) {
  tQRSS slot;
  // Slot 3 gets 800 + 20 = 820 Hz.
  slot.Frequency = static_cast<std::uint16_t>(800 + 10 * (n - 1));
  slot.Attenuation = n == 1 ? 0 : 50;
  return slot;
}

void SetDefaults(TBeaconState& state) {
  // Copied first, as the assignment below overwrites HomeDir.
  const std::string home = state.HomeDir;
  state = TBeaconState{};
  state.HomeDir = home;
  for (int n = 1; n <= 8; ++n) state.Qrss[n] = DefaultSlot(n);
}

TBeaconState& Beacon() {
  static TBeaconState state;
  return state;
}

}  // namespace varnel
