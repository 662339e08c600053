#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/BeaconState.h"

namespace varnel {

class ISampleSink;

// How long a tune lasts unless told, and at most: long enough to set the drive, short enough
// that a forgotten tune does not heat the transmitter's final for long.
inline constexpr int DefaultTuneSeconds = 20;
inline constexpr int MaxTuneSeconds = 120;

// The transmitter's tuning tone: one steady tone as loud as the cycle's loudest moment, so that
// the drive set on it is the drive the beacon's peaks take and no more.
struct TTuneTone {
  // Create's message for a beacon it would refuse for the same reason (no slot enabled, a
  // first slot's frequency that cannot sound, a level past the sound card's range).
  std::optional<std::string> Refusal;
  int Slot = 0;                   // the first enabled slot, whose frequency the tone takes
  std::uint16_t FrequencyHz = 0;  // its frequency
  // The tone's amplitude in units of one full-level tone: the enabled slots' levels added (all
  // tones at their crests at once, the peak Create's "PEP" figure gives), or 1 when that is
  // less and the identification, always sent at full level, is louder.
  double Level = 0;
};

// The tone for the beacon's settings; `cwIdText` is the identification box's text.
TTuneTone TuneToneFor(const TBeaconState& state, std::string_view cwIdText);

// "message 1, 800 Hz, peak 3.5 dB over one full-level tone": what plays, for the operator.
std::string TuneToneText(const TTuneTone& tone);

// The samples of `seconds` of the tone at the settings' sample rate: Level x 8000 x
// sin(2 pi f n / R), rising over the first and falling over the last 50 ms by a raised cosine,
// as a key edge does, so the transmitter hears no click. False when the sink refused a block.
bool SynthesizeTuneTone(const TTuneTone& tone, std::uint16_t sampleRateCode, int seconds,
                        ISampleSink& sink);
// How many samples that is.
std::uint64_t TuneSampleCount(std::uint16_t sampleRateCode, int seconds);

// Where a tune keeps its wave while it plays: a file of the process's own in the temporary
// folder, so a tune never touches a beacon's Varnel.wav.
std::string TuneWavePath();

// The same as a 16-bit mono wave file at `path`, whole or not at all. Returns the failure,
// naming the file and the system's error, or nothing.
std::optional<std::string> WriteTuneWave(const TTuneTone& tone, std::uint16_t sampleRateCode,
                                         int seconds, const std::string& path);

}  // namespace varnel
