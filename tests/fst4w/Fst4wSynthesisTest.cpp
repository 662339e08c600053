#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "fst4w/Fst4wEncoding.h"
#include "fst4w/Fst4wPeriod.h"
#include "fst4w/Fst4wSynthesis.h"

namespace varnel {
namespace {

constexpr double Pi = std::numbers::pi;

TFst4wSymbols MessageSymbols() {
  std::string error;
  return EncodeFst4w("K1ABC", "FN42", 37, error)->Symbols;
}

double Rate(int code) { return code == 5512 ? 5512.5 : code; }

// The amplitude of the tone of `hz` that best matches samples [first, last) by least squares.
double ToneAmplitude(const std::vector<std::int16_t>& x, std::size_t first, std::size_t last,
                     double hz, double rate) {
  double cc = 0, cs = 0, ss = 0, xc = 0, xs = 0;
  for (std::size_t n = first; n < last; ++n) {
    const double angle = 2 * Pi * hz * static_cast<double>(n - first) / rate;
    const double c = std::cos(angle), s = std::sin(angle);
    cc += c * c, cs += c * s, ss += s * s, xc += x[n] * c, xs += x[n] * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
  return std::abs(std::complex<double>(a, b));
}

TEST(Fst4wPeriod, TheFourPeriodsAndWhatTheyCostOnTheAir) {
  const struct {
    int seconds;
    const char* name;
    int samplesPerSymbol;
    std::int64_t soundMs;
  } cases[] = {
      {120, "FST4W-120", 8200, 109334},
      {300, "FST4W-300", 21504, 286720},
      {900, "FST4W-900", 66560, 887467},
      {1800, "FST4W-1800", 134400, 1792000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto period = Fst4wPeriodOf(c.seconds);
    ASSERT_TRUE(period);
    EXPECT_EQ(Fst4wPeriodName(*period), c.name);
    EXPECT_EQ(Fst4wSamplesPerSymbol(*period), c.samplesPerSymbol);
    EXPECT_EQ(Fst4wSoundMs(*period), c.soundMs);
    EXPECT_LT(Fst4wStartDelayMs + c.soundMs, c.seconds * 1000) << "it ends within its period";
  }
  EXPECT_FALSE(Fst4wPeriodOf(60));
  EXPECT_EQ(Fst4wPeriods().size(), 4u);
}

// 160 symbols of SamplesPerSymbol / 12000 s each, up to the first sample at or after their end.
TEST(Fst4wSynthesis, LengthAtEachRateAndPeriod) {
  using P = TFst4wPeriod;
  const struct {
    P period;
    int code;
    std::uint64_t samples;
  } cases[] = {
      {P::Fst4w120, 5512, 602700},   {P::Fst4w120, 11025, 1205400}, {P::Fst4w120, 22050, 2410800},
      {P::Fst4w300, 11025, 3161088}, {P::Fst4w900, 5512, 4892160},  {P::Fst4w1800, 22050, 39513600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Fst4wPeriodName(c.period) + " at " + std::to_string(c.code));
    EXPECT_EQ(Fst4wSampleCount(c.period, c.code), c.samples);
    const TFst4wWave wave(MessageSymbols(), {.Period = c.period, .SampleRateCode = c.code});
    EXPECT_EQ(wave.SampleCount(), c.samples);
  }
}

// In the middle of each symbol the sound is its tone, AudioHz + (s - 1.5) baud, at the full
// amplitude; it ramps up from 0 over the first quarter symbol and down over the last.
TEST(Fst4wSynthesis, EachSymbolIsItsToneCentredOnTheAudioFrequency) {
  const TFst4wSymbols symbols = MessageSymbols();
  for (const int code : {5512, 11025, 22050}) {
    SCOPED_TRACE(code);
    const TFst4wSound sound{.SampleRateCode = code, .AudioHz = 1450, .PeakAmplitude = 10000};
    std::string error;
    const auto samples = SynthesizeFst4w(symbols, sound, error);
    ASSERT_TRUE(samples) << error;
    const double rate = Rate(code);
    const double symbolSamples = rate * 8200 / 12000;
    const double baud = 12000.0 / 8200;
    for (const int k : {0, 7, 8, 37, 80, 123, 159}) {
      SCOPED_TRACE(k);
      // The middle half of the symbol, where its neighbours' pulses have died away.
      const auto first = static_cast<std::size_t>((k + 0.25) * symbolSamples);
      const auto last = static_cast<std::size_t>((k + 0.75) * symbolSamples);
      const double hz = sound.AudioHz + (symbols[k] - 1.5) * baud;
      const double gain = k == 0 || k == 159 ? 0.5 : 1;  // the ramps take part of the ends
      EXPECT_NEAR(ToneAmplitude(*samples, first, last, hz, rate), 10000, gain == 1 ? 30 : 5000);
      // A tone one step away is far off: the tones are told apart.
      EXPECT_LT(ToneAmplitude(*samples, first, last, hz + baud, rate), 7000);
    }
    // The ramps: silent at both ends, half way up an eighth of a symbol in.
    EXPECT_EQ((*samples)[0], 0);
    EXPECT_LT(std::abs((*samples).back()), 5);
    const auto eighth = static_cast<std::size_t>(symbolSamples / 8);
    double peak = 0;
    for (std::size_t n = eighth - 20; n < eighth + 20; ++n)
      peak = std::max(peak, std::abs(static_cast<double>((*samples)[n])));
    EXPECT_NEAR(peak, 5000, 300);
    // The phase runs on: no step between two samples larger than the tone's own.
    const double largest = 10000 * 2 * Pi * (sound.AudioHz + 3 * baud) / rate + 2;
    for (std::size_t n = 1; n < samples->size(); ++n)
      ASSERT_LE(std::abs((*samples)[n] - (*samples)[n - 1]), largest) << n;
  }
}

// A transmission rendered in blocks of any size is the transmission rendered whole.
TEST(Fst4wSynthesis, BlocksMakeTheSameSound) {
  const TFst4wSound sound{.Period = TFst4wPeriod::Fst4w120, .SampleRateCode = 5512};
  std::string error;
  const auto whole = SynthesizeFst4w(MessageSymbols(), sound, error);
  ASSERT_TRUE(whole);
  TFst4wWave wave(MessageSymbols(), sound);
  std::vector<std::int16_t> blocks(whole->size() + 100);
  std::size_t at = 0;
  for (const std::size_t size : {1, 4095, 7, 100000}) at += wave.Render({blocks.data() + at, size});
  while (const std::size_t n = wave.Render({blocks.data() + at, 65536})) at += n;
  EXPECT_EQ(at, whole->size());
  EXPECT_EQ(wave.Position(), wave.SampleCount());
  blocks.resize(at);
  EXPECT_EQ(blocks, *whole);
}

TEST(Fst4wSynthesis, Refusals) {
  const auto with = [](auto change) {
    TFst4wSound sound;
    change(sound);
    return sound;
  };
  const struct {
    TFst4wSound sound;
    std::string_view refusal;
  } cases[] = {
      {with([](TFst4wSound& s) { s.SampleRateCode = 12000; }), Fst4wSampleRateRefusal},
      {with([](TFst4wSound& s) { s.SampleRateCode = 5513; }), Fst4wSampleRateRefusal},
      {with([](TFst4wSound& s) { s.AudioHz = 1399.9; }), Fst4wAudioRefusal},
      {with([](TFst4wSound& s) { s.AudioHz = std::nan(""); }), Fst4wAudioRefusal},
      {with([](TFst4wSound& s) { s.PeakAmplitude = 32768; }), Fst4wAmplitudeRefusal},
      {with([](TFst4wSound&) {}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(Fst4wSoundRefusal(c.sound), c.refusal);
    std::string error;
    EXPECT_EQ(SynthesizeFst4w(MessageSymbols(), c.sound, error).has_value(), c.refusal.empty());
    EXPECT_EQ(error, c.refusal);
  }
}

}  // namespace
}  // namespace varnel
