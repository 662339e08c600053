#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "wspr/WsprEncoding.h"
#include "wspr/WsprRefusals.h"
#include "wspr/WsprSynthesis.h"

namespace varnel {
namespace {

constexpr double Pi = std::numbers::pi;

TWsprSymbols MessageSymbols() {
  std::string error;
  return EncodeWspr("K1ABC", "FN42", 37, error)->Symbols.at(0);
}

std::vector<std::int16_t> Render(const TWsprSound& sound) {
  std::string error;
  auto samples = SynthesizeWspr(MessageSymbols(), sound, error);
  EXPECT_TRUE(samples) << error;
  return samples ? *samples : std::vector<std::int16_t>{};
}

// Radians per sample of symbol `s`'s tone.
double ToneStep(int s, const TWsprSound& sound) {
  return 2 * Pi * (sound.AudioHz + (s - 1.5) * 12000.0 / 8192.0) /
         WsprSampleRate(sound.SampleRateCode);
}

// The tone of `step` radians per sample that best matches samples [first, last) by least
// squares, as Z with sample n near Re(Z exp(i step (n - first))): |Z| is its amplitude and
// arg Z its phase at `first`.
std::complex<double> FitTone(const std::vector<std::int16_t>& x, double first, double last,
                             double step) {
  const auto begin = static_cast<std::size_t>(std::ceil(first));
  const auto end = static_cast<std::size_t>(std::ceil(last));
  double cc = 0, cs = 0, ss = 0, xc = 0, xs = 0;
  for (std::size_t n = begin; n < end; ++n) {
    const double angle = step * (static_cast<double>(n) - first);
    const double c = std::cos(angle), s = std::sin(angle);
    cc += c * c, cs += c * s, ss += s * s, xc += x[n] * c, xs += x[n] * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
  return {a, -b};
}

double Wrapped(double angle) { return std::remainder(angle, 2 * Pi); }

TEST(WsprSynthesis, LengthAtEachRate) {
  const struct {
    int Code;
    double Hz;
    std::uint64_t Samples;  // ceil(110.592 s x rate)
  } cases[] = {{5512, 5512.5, 609639}, {11025, 11025, 1219277}, {22050, 22050, 2438554}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(WsprSampleRate(c.Code), c.Hz);
    EXPECT_EQ(WsprSampleCount(c.Code), c.Samples);
    TWsprSound sound;
    sound.SampleRateCode = c.Code;
    EXPECT_EQ(Render(sound).size(), c.Samples);
  }
}

// Each symbol's tone is fitted in the middle half of its time, which the fades never reach,
// and the fits of neighbouring symbols are followed to the boundary between them. Where the
// tones differ, their phases meet at the first sample of the new symbol: at its exact start
// time or less than a sample after it, at the last boundary as at the first. Where they are
// the same tone, the phase runs on unbroken. Every tone stands at the peak amplitude.
TEST(WsprSynthesis, SymbolsStartOnTimeAndThePhaseRunsOn) {
  const struct {
    int Code;
    double AudioHz;
  } cases[] = {{5512, 1400}, {11025, 1500}, {22050, 1600}};
  const TWsprSymbols symbols = MessageSymbols();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    TWsprSound sound;
    sound.SampleRateCode = c.Code;
    sound.AudioHz = c.AudioHz;
    sound.PeakAmplitude = 20000;
    const std::vector<std::int16_t> x = Render(sound);
    ASSERT_FALSE(x.empty());
    const double symbolSamples = 8192.0 / 12000.0 * WsprSampleRate(c.Code);

    std::vector<std::complex<double>> fits;
    for (int k = 0; k < WsprSymbolCount; ++k) {
      const double start = k * symbolSamples;
      fits.push_back(FitTone(x, start + symbolSamples / 4, start + 3 * symbolSamples / 4,
                             ToneStep(symbols[k], sound)));
      EXPECT_NEAR(std::abs(fits[k]), sound.PeakAmplitude, 0.1) << "symbol " << k;
    }
    double worstLate = 0, worstEarly = 0, worstJump = 0;
    for (int k = 1; k < WsprSymbolCount; ++k) {
      const double boundary = k * symbolSamples;  // exact start time, in samples
      const double before = ToneStep(symbols[k - 1], sound), after = ToneStep(symbols[k], sound);
      const double phaseBefore =
          std::arg(fits[k - 1]) + before * (boundary - (k - 1 + 0.25) * symbolSamples);
      const double phaseAfter = std::arg(fits[k]) + after * (boundary - (k + 0.25) * symbolSamples);
      const double gap = Wrapped(phaseAfter - phaseBefore);
      if (symbols[k] == symbols[k - 1]) {
        worstJump = std::max(worstJump, std::abs(gap));
      } else {
        const double meet = gap / (before - after);  // samples after the exact start
        worstLate = std::max(worstLate, meet);
        worstEarly = std::min(worstEarly, meet);
      }
    }
    EXPECT_LT(worstLate, 1.01);
    EXPECT_GT(worstEarly, -0.01);
    EXPECT_LT(worstJump, 1e-4);

    // No step from one sample to the next is steeper than the highest tone allows.
    const double steepest = 2 * sound.PeakAmplitude * std::sin(ToneStep(3, sound) / 2) + 1;
    int steepestSeen = 0;
    for (std::size_t n = 1; n < x.size(); ++n)
      steepestSeen = std::max(steepestSeen, std::abs(x[n] - x[n - 1]));
    EXPECT_LE(steepestSeen, steepest);
    EXPECT_LE(*std::max_element(x.begin(), x.end()), sound.PeakAmplitude);
    EXPECT_GE(*std::min_element(x.begin(), x.end()), -sound.PeakAmplitude);
  }
}

// The sound rises from silence over the edge along half a cosine and falls back to silence
// at the end: tone amplitudes fitted over eighths of the edge against the curve's mean there,
// and the full amplitude right after the rise and before the fall.
TEST(WsprSynthesis, RaisedCosineFadesAtStartAndEnd) {
  const struct {
    int Code;
    int EdgeMs;
  } cases[] = {{5512, 50}, {11025, 50}, {22050, 50}, {11025, 200}, {5512, 20}};
  const TWsprSymbols symbols = MessageSymbols();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + " Hz, " + std::to_string(c.EdgeMs) + " ms");
    TWsprSound sound;
    sound.SampleRateCode = c.Code;
    sound.EdgeMs = c.EdgeMs;
    sound.PeakAmplitude = 20000;
    const std::vector<std::int16_t> x = Render(sound);
    ASSERT_FALSE(x.empty());
    const double edge = c.EdgeMs / 1000.0 * WsprSampleRate(c.Code);  // samples
    const double end = static_cast<double>(x.size() - 1);            // the fall's silent sample
    EXPECT_EQ(x.front(), 0);
    EXPECT_EQ(x.back(), 0);
    const auto meanRise = [&](double from, double to) {  // the curve's mean over [from, to)
      const auto integral = [&](double t) {
        return t / 2 - edge / (2 * Pi) * std::sin(Pi * t / edge);
      };
      return (integral(to) - integral(from)) / (to - from);
    };
    for (int j = 0; j < 8; ++j) {
      SCOPED_TRACE("eighth " + std::to_string(j));
      const double from = j * edge / 8, to = (j + 1) * edge / 8;
      const double expected = sound.PeakAmplitude * meanRise(from, to);
      EXPECT_NEAR(std::abs(FitTone(x, from, to, ToneStep(symbols[0], sound))), expected,
                  0.01 * sound.PeakAmplitude);
      EXPECT_NEAR(std::abs(FitTone(x, end - to, end - from, ToneStep(symbols[161], sound))),
                  expected, 0.01 * sound.PeakAmplitude);
    }
    EXPECT_NEAR(std::abs(FitTone(x, edge, 2 * edge, ToneStep(symbols[0], sound))),
                sound.PeakAmplitude, 0.5);
    EXPECT_NEAR(std::abs(FitTone(x, end - 2 * edge, end - edge, ToneStep(symbols[161], sound))),
                sound.PeakAmplitude, 0.5);
  }
}

TEST(WsprSynthesis, Refusals) {
  const auto with = [](auto change) {
    TWsprSound sound;
    change(sound);
    return sound;
  };
  const struct {
    TWsprSound Sound;
    std::string_view Refusal;
  } cases[] = {
      {with([](TWsprSound& s) { s.SampleRateCode = 5513; }), WsprSampleRateRefusal},
      {with([](TWsprSound& s) { s.SampleRateCode = 44100; }), WsprSampleRateRefusal},
      {with([](TWsprSound& s) { s.SampleRateCode = 12000; }), WsprSampleRateRefusal},
      {with([](TWsprSound& s) { s.AudioHz = 1399.9; }), WsprAudioRefusal},
      {with([](TWsprSound& s) { s.AudioHz = 1600.1; }), WsprAudioRefusal},
      {with([](TWsprSound& s) { s.AudioHz = std::nan(""); }), WsprAudioRefusal},
      {with([](TWsprSound& s) { s.PeakAmplitude = -1; }), WsprAmplitudeRefusal},
      {with([](TWsprSound& s) { s.PeakAmplitude = 32768; }), WsprAmplitudeRefusal},
      {with([](TWsprSound& s) { s.EdgeMs = -1; }), WsprEdgeRefusal},
      {with([](TWsprSound& s) { s.EdgeMs = 1001; }), WsprEdgeRefusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Refusal);
    EXPECT_EQ(WsprSoundRefusal(c.Sound), c.Refusal);
    std::string error;
    EXPECT_FALSE(SynthesizeWspr(MessageSymbols(), c.Sound, error));
    EXPECT_EQ(error, c.Refusal);
  }
  // The limits themselves are sounds to render.
  for (const TWsprSound& sound :
       {with([](TWsprSound& s) { s.AudioHz = 1400, s.PeakAmplitude = 0, s.EdgeMs = 0; }),
        with([](TWsprSound& s) { s.AudioHz = 1600, s.PeakAmplitude = 32767, s.EdgeMs = 1000; })})
    EXPECT_EQ(WsprSoundRefusal(sound), "");

  // A caller's buffer must hold exactly one transmission.
  std::vector<std::int16_t> buffer(WsprSampleCount(11025) - 1);
  std::string error;
  EXPECT_FALSE(SynthesizeWspr(MessageSymbols(), TWsprSound{}, buffer, error));
  EXPECT_EQ(error, WsprBufferRefusal);
}

}  // namespace
}  // namespace varnel
