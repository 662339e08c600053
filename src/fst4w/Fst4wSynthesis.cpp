#include "fst4w/Fst4wSynthesis.h"

#include <array>
#include <cassert>
#include <cmath>
#include <numbers>

#include "wspr/WsprSynthesis.h"

namespace varnel {

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// Twice the sample rate is a whole number at every rate, so the end in samples is exact.
std::uint64_t TwiceRate(int sampleRateCode) {
  return sampleRateCode == 5512 ? 11025 : 2 * static_cast<std::uint64_t>(sampleRateCode);
}

// The frequency pulse of one symbol, in tone steps, at `tau` symbols from its middle: the
// rectangle of one symbol smoothed by a Gaussian (bandwidth-time product 2), which the protocol
// takes as 0 beyond one and a half symbols.
double Pulse(double tau) {
  constexpr double Bt = 2;
  const double c = std::numbers::pi * std::sqrt(2 / std::numbers::ln2);
  return 0.5 * (std::erf(c * Bt * (tau + 0.5)) - std::erf(c * Bt * (tau - 0.5)));
}

// The pulse over [-1.5, 1.5] symbols, Steps points a symbol, read with straight lines between
// them: 4096 a symbol keep the error far below a millionth of a tone step.
constexpr int Steps = 4096;
constexpr int PulsePoints = 3 * Steps + 1;

const std::array<double, PulsePoints>& PulseTable() {
  static const std::array<double, PulsePoints> table = [] {
    std::array<double, PulsePoints> t{};
    for (int i = 0; i < PulsePoints; ++i) t[i] = Pulse(static_cast<double>(i) / Steps - 1.5);
    return t;
  }();
  return table;
}

double TabledPulse(double tau) {
  const double at = (tau + 1.5) * Steps;
  if (at <= 0 || at >= PulsePoints - 1) return 0;
  const auto i = static_cast<std::size_t>(at);
  const double f = at - static_cast<double>(i);
  const auto& table = PulseTable();
  return table[i] + f * (table[i + 1] - table[i]);
}

// The gain of sample `n` of a raised-cosine ramp over `ramp` samples: 0 at n = 0, rising to 1
// where the ramp ends.
double RampGain(std::uint64_t n, std::uint64_t ramp) {
  return (1 - std::cos(std::numbers::pi * static_cast<double>(n) / static_cast<double>(ramp))) / 2;
}

}  // namespace

std::string Fst4wSoundRefusal(const TFst4wSound& sound) {
  const int code = sound.SampleRateCode;
  if (code != 5512 && code != 11025 && code != 22050) return std::string(Fst4wSampleRateRefusal);
  if (!(sound.AudioHz >= 1400 && sound.AudioHz <= 1600)) return std::string(Fst4wAudioRefusal);
  if (!(sound.PeakAmplitude >= 0 && sound.PeakAmplitude <= 32767))
    return std::string(Fst4wAmplitudeRefusal);
  return {};
}

std::uint64_t Fst4wSampleCount(TFst4wPeriod period, int sampleRateCode) {
  const std::uint64_t numerator = std::uint64_t{Fst4wSymbolCount} *
                                  static_cast<std::uint64_t>(Fst4wSamplesPerSymbol(period)) *
                                  TwiceRate(sampleRateCode);
  constexpr std::uint64_t Denominator = 24000;  // twice the protocol's 12000 Hz
  return (numerator + Denominator - 1) / Denominator;
}

TFst4wWave::TFst4wWave(const TFst4wSymbols& symbols, const TFst4wSound& sound)
    : Symbols(symbols), Sound(sound) {
  assert(Fst4wSoundRefusal(sound).empty());
  const double samplesPerSymbol12k = Fst4wSamplesPerSymbol(sound.Period);
  Rate = WsprSampleRate(sound.SampleRateCode);
  SymbolsPerSample = 12000 / (Rate * samplesPerSymbol12k);
  BaudHz = 12000 / samplesPerSymbol12k;
  Count = Fst4wSampleCount(sound.Period, sound.SampleRateCode);
  Ramp = static_cast<std::uint64_t>(std::lround(Rate / BaudHz / 4));
}

std::size_t TFst4wWave::Render(std::span<std::int16_t> out) {
  const auto tone = [this](std::int64_t k) {
    return k >= 0 && k < Fst4wSymbolCount ? Symbols[static_cast<std::size_t>(k)] : 0;
  };
  std::size_t written = 0;
  for (; written < out.size() && Next < Count; ++written, ++Next) {
    // Where the sample falls: in symbol k, `into` of the way through it.
    const double u = static_cast<double>(Next) * SymbolsPerSample;
    const auto k = static_cast<std::int64_t>(u);
    const double into = u - static_cast<double>(k);
    // Only the symbol's own pulse and its neighbours' reach into it.
    const double steps = tone(k - 1) * TabledPulse(into + 0.5) + tone(k) * TabledPulse(into - 0.5) +
                         tone(k + 1) * TabledPulse(into - 1.5);
    const double hz = Sound.AudioHz + (steps - 1.5) * BaudHz;
    double gain = 1;
    if (Next < Ramp) gain = RampGain(Next, Ramp);
    if (Count - 1 - Next < Ramp) gain = RampGain(Count - 1 - Next, Ramp);
    out[written] =
        static_cast<std::int16_t>(std::lround(Sound.PeakAmplitude * gain * std::sin(Phase)));
    Phase += TwoPi * hz / Rate;
    if (Phase >= TwoPi) Phase -= TwoPi;
  }
  return written;
}

std::optional<std::vector<std::int16_t>> SynthesizeFst4w(const TFst4wSymbols& symbols,
                                                         const TFst4wSound& sound,
                                                         std::string& error) {
  error = Fst4wSoundRefusal(sound);
  if (!error.empty()) return std::nullopt;
  TFst4wWave wave(symbols, sound);
  std::vector<std::int16_t> samples(wave.SampleCount());
  wave.Render(samples);
  return samples;
}

}  // namespace varnel
