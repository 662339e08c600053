#include "wspr/WsprSynthesis.h"

#include <cmath>
#include <numbers>

#include "wspr/WsprRefusals.h"

namespace varnel {

namespace {

// Twice the sample rate is a whole number at every rate, so times in samples are exact
// fractions: symbol k starts at sample k x 8192 x TwiceRate / 24000.
std::uint64_t TwiceRate(int sampleRateCode) {
  return sampleRateCode == 5512 ? 11025 : 2 * static_cast<std::uint64_t>(sampleRateCode);
}

// The first sample at or after the start of symbol k (k = 162 for the end).
std::uint64_t SymbolStart(std::uint64_t k, std::uint64_t twiceRate) {
  const std::uint64_t numerator = k * 8192 * twiceRate, denominator = 24000;
  return (numerator + denominator - 1) / denominator;
}

// The gain of sample `n` of a raised-cosine fade in over `edge` samples: 0 at n = 0, rising to
// reach 1 where the fade ends.
double FadeIn(std::uint64_t n, std::uint64_t edge) {
  return (1 - std::cos(std::numbers::pi * static_cast<double>(n) / static_cast<double>(edge))) / 2;
}

}  // namespace

std::string WsprSoundRefusal(const TWsprSound& sound) {
  const int code = sound.SampleRateCode;
  if (code != 5512 && code != 11025 && code != 22050) return std::string(WsprSampleRateRefusal);
  if (!(sound.AudioHz >= 1400 && sound.AudioHz <= 1600)) return std::string(WsprAudioRefusal);
  if (!(sound.PeakAmplitude >= 0 && sound.PeakAmplitude <= 32767))
    return std::string(WsprAmplitudeRefusal);
  if (sound.EdgeMs < 0 || sound.EdgeMs > 1000) return std::string(WsprEdgeRefusal);
  return {};
}

double WsprSampleRate(int sampleRateCode) {
  return static_cast<double>(TwiceRate(sampleRateCode)) / 2;
}

std::uint64_t WsprSampleCount(int sampleRateCode) {
  return SymbolStart(WsprSymbolCount, TwiceRate(sampleRateCode));
}

bool SynthesizeWspr(const TWsprSymbols& symbols, const TWsprSound& sound,
                    std::span<std::int16_t> out, std::string& error) {
  error = WsprSoundRefusal(sound);
  if (!error.empty()) return false;
  const std::uint64_t count = WsprSampleCount(sound.SampleRateCode);
  if (out.size() != count) {
    error = WsprBufferRefusal;
    return false;
  }
  const std::uint64_t twiceRate = TwiceRate(sound.SampleRateCode);
  const double rate = WsprSampleRate(sound.SampleRateCode);
  const auto edge = static_cast<std::uint64_t>(std::lround(sound.EdgeMs * rate / 1000));
  constexpr double TwoPi = 2 * std::numbers::pi;

  double phase = 0;  // radians, of the sample being written, kept in [0, 2 pi)
  for (std::uint64_t k = 0; k < WsprSymbolCount; ++k) {
    const double hz = sound.AudioHz + (symbols[k] - 1.5) * WsprToneSpacingHz;
    const double step = TwoPi * hz / rate;  // radians per sample
    const std::uint64_t end = SymbolStart(k + 1, twiceRate);
    for (std::uint64_t n = SymbolStart(k, twiceRate); n < end; ++n) {
      double gain = 1;
      if (n < edge) gain = FadeIn(n, edge);
      if (count - 1 - n < edge) gain = FadeIn(count - 1 - n, edge);
      out[n] = static_cast<std::int16_t>(std::lround(sound.PeakAmplitude * gain * std::sin(phase)));
      phase += step;
      if (phase >= TwoPi) phase -= TwoPi;
    }
  }
  return true;
}

std::optional<std::vector<std::int16_t>> SynthesizeWspr(const TWsprSymbols& symbols,
                                                        const TWsprSound& sound,
                                                        std::string& error) {
  error = WsprSoundRefusal(sound);
  if (!error.empty()) return std::nullopt;
  std::vector<std::int16_t> samples(WsprSampleCount(sound.SampleRateCode));
  if (!SynthesizeWspr(symbols, sound, samples, error)) return std::nullopt;
  return samples;
}

}  // namespace varnel
