#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wspr/WsprSymbols.h"

namespace varnel {

// How one WSPR transmission sounds.
struct TWsprSound {
  int SampleRateCode = 11025;    // 5512 (for 5512.5 Hz), 11025 or 22050
  double AudioHz = 1500;         // centre of the four tones, 1400..1600
  double PeakAmplitude = 16000;  // of the tone in sample units, 0..32767
  int EdgeMs = 50;               // raised-cosine fade at the start and at the end, 0..1000
};

// The tones are 12000/8192 Hz apart (1.46 Hz) and each lasts 8192/12000 s (0.683 s).
inline constexpr double WsprToneSpacingHz = 12000.0 / 8192.0;
inline constexpr double WsprSymbolSeconds = 8192.0 / 12000.0;

// The refusal for a sound that cannot be rendered (WsprRefusals.h), or the empty string.
std::string WsprSoundRefusal(const TWsprSound& sound);

// Hz of a sample-rate code: 5512 stands for 5512.5 Hz. The code must be valid.
double WsprSampleRate(int sampleRateCode);

// Samples of one transmission: 162 symbols from sample 0 on, up to the first sample at or
// after their end time (ceil(162 x 8192/12000 s x rate)).
std::uint64_t WsprSampleCount(int sampleRateCode);

// One transmission into `out` of WsprSampleCount samples: symbol s as the tone at AudioHz +
// (s - 1.5) spacings, so that the four are centred on AudioHz, at constant amplitude, its
// phase running on from symbol to symbol. Symbol k starts at k x 8192/12000 s exactly: each
// sample belongs to the symbol its own time falls in, so the boundaries never drift. False
// with the refusal in `error` for a sound WsprSoundRefusal refuses or a buffer of another
// size.
bool SynthesizeWspr(const TWsprSymbols& symbols, const TWsprSound& sound,
                    std::span<std::int16_t> out, std::string& error);

// The same into a new buffer.
std::optional<std::vector<std::int16_t>> SynthesizeWspr(const TWsprSymbols& symbols,
                                                        const TWsprSound& sound,
                                                        std::string& error);

}  // namespace varnel
