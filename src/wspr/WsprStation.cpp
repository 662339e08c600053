#include "wspr/WsprStation.h"

namespace varnel {

std::optional<TWsprStation> WsprStationOf(const TBeaconState& state, std::string& error) {
  if (state.WsprCall.empty()) {
    error = WsprMissingCallRefusal;
    return std::nullopt;
  }
  auto messages = EncodeWspr(state.WsprCall, state.WsprLocator, state.WsprPowerDbm, error);
  if (!messages) return std::nullopt;
  TWsprStation station;
  station.Messages = std::move(*messages);
  station.Sound.SampleRateCode = state.SampleRate;
  station.Sound.AudioHz = state.WsprAudioHz;
  station.Sound.PeakAmplitude = WsprPeakAmplitude;
  if (const std::string refusal = WsprSoundRefusal(station.Sound); !refusal.empty()) {
    error = refusal;
    return std::nullopt;
  }
  return station;
}

bool UsesWspr(const TBeaconState& state) {
  if (!state.WsprCall.empty() || !state.WsprLocator.empty()) return true;
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (state.Timetable[n] && state.Timetable[n]->Kind == TTransmissionKind::Wspr) return true;
  return false;
}

}  // namespace varnel
