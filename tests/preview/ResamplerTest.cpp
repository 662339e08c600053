#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "preview/Resampler.h"

namespace varnel {
namespace {

constexpr double Amplitude = 8000;

std::vector<float> Tone(double frequency, double rate, std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<float>(
        Amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  return samples;
}

// The largest difference between the output and `frequency` sampled at 6000 Hz (or silence),
// once the filter has the input under all its taps, relative to the amplitude.
double Residual(const TResampler& resampler, const std::vector<float>& output, double frequency,
                bool passes) {
  double worst = 0;
  const double settle = resampler.Taps() * 6000.0 / 5512.5;  // outputs, generously
  for (std::size_t n = static_cast<std::size_t>(settle);
       n + static_cast<std::size_t>(settle) < output.size(); ++n) {
    const double expected =
        passes
            ? Amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(n) / 6000)
            : 0;
    worst = std::max(worst, std::abs(output[n] - expected) / Amplitude);
  }
  return worst;
}

TEST(Resampler, PassesTheTonesInTimeAndStopsWhatWouldFoldIntoThem) {
  struct {
    double Rate;
    double Frequency;
    bool Passes;
    int L, M;
  } cases[] = {
      // The tones the editor offers come out as themselves, at the same moment: any gain
      // error, delay or image would show as a residual.
      {5512.5, 300, true, 160, 147},
      {5512.5, 1000, true, 160, 147},
      {5512.5, 2700, true, 160, 147},
      {11025, 800, true, 80, 147},
      {11025, 2700, true, 80, 147},
      {22050, 1000, true, 40, 147},
      {22050, 2700, true, 40, 147},
      // Above the stop edge: these would alias to 2600, 1000 and 3000 - 4000 Hz.
      {11025, 3400, false, 80, 147},
      {22050, 3400, false, 40, 147},
      {22050, 5000, false, 40, 147},
      {22050, 10000, false, 40, 147},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rate) + " Hz, tone " + std::to_string(c.Frequency));
    TResampler resampler(c.Rate, 6000);
    EXPECT_EQ(resampler.Interpolation(), c.L);
    EXPECT_EQ(resampler.Decimation(), c.M);
    std::vector<float> output;
    resampler.Push(Tone(c.Frequency, c.Rate, static_cast<std::size_t>(c.Rate)), output);
    ASSERT_GT(output.size(), 5000u);
    // 0.01 dB of gain is 0.12 %; 80 dB is 1e-4.
    EXPECT_LT(Residual(resampler, output, c.Frequency, c.Passes), c.Passes ? 1.2e-3 : 1e-4);
  }
}

TEST(Resampler, OutputDoesNotDependOnBlocksOrOnALateStart) {
  const std::vector<float> input = Tone(1234, 22050, 40000);
  TResampler whole(22050, 6000);
  std::vector<float> expected;
  whole.Push(input, expected);

  for (std::size_t block : {1u, 7u, 2048u}) {
    SCOPED_TRACE(block);
    TResampler pieces(22050, 6000);
    std::vector<float> output;
    for (std::size_t at = 0; at < input.size(); at += block)
      pieces.Push(std::span<const float>(input).subspan(at, std::min(block, input.size() - at)),
                  output);
    EXPECT_EQ(output, expected);
  }

  // Started at input 20000 with an output whose taps all lie past it, the stream goes on
  // exactly as the whole one: what the preview does to skip the minutes before its frame.
  TResampler late(22050, 6000);
  const std::int64_t firstInput = 20000;
  const std::int64_t firstOutput =
      (firstInput + late.Taps()) * late.Interpolation() / late.Decimation() + 1;
  late.Start(firstInput, firstOutput);
  EXPECT_EQ(late.NextOutput(), firstOutput);
  std::vector<float> output;
  late.Push(std::span<const float>(input).subspan(static_cast<std::size_t>(firstInput)), output);
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output, std::vector<float>(expected.begin() + firstOutput, expected.end()));
}

}  // namespace
}  // namespace varnel
