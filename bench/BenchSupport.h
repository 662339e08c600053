#pragma once

// What the benchmarks share: the heaviest kind of cycle the beacon can be set to, a host that
// lets the render run through, and the time and memory they report.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "settings/BeaconState.h"
#include "synth/CreateCommand.h"

namespace varnel::bench {

inline constexpr std::uint16_t Tones[8] = {1001, 1013, 1031, 1049, 1061, 1087, 1093, 1103};  // Hz

class TQuietHost : public ICreateHost {
 public:
  void WritingBegins() override {}
  void Progress(const std::string&) override {}
  bool KeepAlive() override { return true; }
};

// A cycle of `minutes` at 22050 Hz in which slot n sends "0" (dashes only, keyed 15 units of
// 22) at a dot length of 9 + n seconds (less where the cycle is short), as many times as fit
// the cycle, at 7 dB so that eight of them stay within the level budget. 99 minutes is the
// heaviest cycle the beacon can be set to.
inline TBeaconState EightSlots(std::uint16_t minutes) {
  TBeaconState state;
  SetDefaults(state);
  state.CycleLength = static_cast<std::uint16_t>(60 * minutes);
  state.SampleRate = 22050;
  state.Wpm = 15;
  for (int n = 1; n <= 8; ++n) {
    tQRSS& slot = state.Qrss[n];
    slot.Enabled = true;
    slot.DotLength = static_cast<std::uint16_t>(std::min(9 + n, state.CycleLength / 44));
    slot.Text = std::string(std::min(25, state.CycleLength / (22 * slot.DotLength)), '0');
    slot.Frequency = Tones[n - 1];
    slot.Attenuation = 7;
  }
  return state;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // ru_maxrss is in kilobytes
}

}  // namespace varnel::bench
