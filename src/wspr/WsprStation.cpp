#include "wspr/WsprStation.h"

#include "wspr/StationFields.h"
#include "wspr/StationRefusals.h"

namespace varnel {

std::optional<TWsprStation> WsprStationOf(const TBeaconState& state, std::string& error) {
  if (state.WsprCall.empty()) {
    error = MissingCallRefusal("WSPR");
    return std::nullopt;
  }
  // A power that is no number goes to the encoder as one it takes, so that the callsign and the
  // locator are judged first, in the order the station is read.
  const std::optional<int> power = PowerDbmOf(state.WsprPower);
  auto messages = EncodeWspr(state.WsprCall, state.WsprLocator, power.value_or(0), error);
  if (!messages) return std::nullopt;
  if (!power) {
    error = PowerRefusal("WSPR", state.WsprPower);
    return std::nullopt;
  }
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
