/*
 * Builds the beacon's FST4W message and sound from its settings, stopping at the first refusal.
 */
#include "fst4w/Fst4wStation.h"

#include "wspr/StationFields.h"
#include "wspr/StationRefusals.h"

namespace varnel {

std::optional<TFst4wStation> Fst4wStationOf(const TBeaconState& state, std::string& error) {
  constexpr std::string_view Mode = "FST4W";
  if (state.WsprCall.empty()) {
    error = MissingCallRefusal(Mode);
    return std::nullopt;
  }
  // As for WSPR: the callsign and the locator are judged before a power that is no number.
  const std::optional<int> power = PowerDbmOf(state.WsprPower);
  // A power that is no number goes in as 0, which cannot be sent because the test after this call
  // refuses it.
  auto transmission = EncodeFst4w(state.WsprCall, state.WsprLocator, power.value_or(0), error);
  if (!transmission) return std::nullopt;
  if (!power) {
    error = PowerRefusal(Mode, state.WsprPower);
    return std::nullopt;
  }
  TFst4wStation station;
  station.Transmission = std::move(*transmission);
  station.Sound.SampleRateCode = state.SampleRate;
  station.Sound.AudioHz = state.WsprAudioHz;
  station.Sound.PeakAmplitude = Fst4wPeakAmplitude;
  // TFst4wWave only asserts that its sound is valid, so bad settings must be refused here, with a
  // message.
  if (const std::string refusal = Fst4wSoundRefusal(station.Sound); !refusal.empty()) {
    error = refusal;
    return std::nullopt;
  }
  return station;
}

}  // namespace varnel
