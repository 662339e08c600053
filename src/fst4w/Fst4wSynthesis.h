#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fst4w/Fst4wPeriod.h"
#include "fst4w/Fst4wSymbols.h"

namespace varnel {

// How one FST4W transmission sounds.
struct TFst4wSound {
  TFst4wPeriod Period = TFst4wPeriod::Fst4w120;
  int SampleRateCode = 11025;    // 5512 (for 5512.5 Hz), 11025 or 22050
  double AudioHz = 1500;         // centre of the four tones, 1400..1600
  double PeakAmplitude = 16000;  // of the tone in sample units, 0..32767
};

inline constexpr std::string_view Fst4wSampleRateRefusal =
    "FST4W sample rate must be 5512, 11025 or 22050 !";
inline constexpr std::string_view Fst4wAudioRefusal =
    "FST4W audio frequency must be 1400 to 1600 Hz !";
inline constexpr std::string_view Fst4wAmplitudeRefusal = "FST4W amplitude must be 0 to 32767 !";

// The refusal for a sound that cannot be rendered, or the empty string.
std::string Fst4wSoundRefusal(const TFst4wSound& sound);

// Samples of one transmission: 160 symbols from sample 0 on, up to the first sample at or
// after their end time. The sample-rate code must be valid.
std::uint64_t Fst4wSampleCount(TFst4wPeriod period, int sampleRateCode);

// One transmission rendered from its first sample to its last, a block at a time, so that a
// transmission of half an hour goes to a file without being held whole.
//
// Its frequency moves from tone to tone as the protocol's smoothed pulse moves it: each symbol
// adds its tone (0..3, spaced by the baud rate) shaped by the difference of two error functions,
// half a symbol either side of the symbol's middle, so that the tone changes within a tenth of a
// symbol and the spectrum stays narrow. The four tones are centred on AudioHz; symbol k's middle
// is at (k + 1/2) symbol lengths exactly, whatever the rate. The phase runs on from sample to
// sample; the amplitude is constant but for a raised-cosine ramp over the first and the last
// quarter symbol.
class TFst4wWave {
 public:
  // The sound must pass Fst4wSoundRefusal.
  TFst4wWave(const TFst4wSymbols& symbols, const TFst4wSound& sound);

  std::uint64_t SampleCount() const { return Count; }
  std::uint64_t Position() const { return Next; }

  // Writes the next samples into `out`, as many as it holds or as are left; returns how many.
  std::size_t Render(std::span<std::int16_t> out);

 private:
  TFst4wSymbols Symbols;
  TFst4wSound Sound;
  double Rate;  // samples a second
  double SymbolsPerSample;
  double BaudHz;  // symbols a second, and the tones' spacing
  std::uint64_t Count;
  std::uint64_t Ramp;      // samples of each ramp
  std::uint64_t Next = 0;  // the sample Render writes next
  double Phase = 0;        // radians, of that sample, in [0, 2 pi)
};

// A whole transmission into a new buffer, or nothing with the refusal in `error`.
std::optional<std::vector<std::int16_t>> SynthesizeFst4w(const TFst4wSymbols& symbols,
                                                         const TFst4wSound& sound,
                                                         std::string& error);

}  // namespace varnel
