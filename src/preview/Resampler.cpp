#include "preview/Resampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <numeric>

namespace varnel {

namespace {

constexpr double PassbandEdge = 2700;  // Hz: the highest tone the message editor offers
constexpr double StopbandDb = 80;

// Floor division for the output positions, which may lie before input 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

TResampler::TResampler(double inputRate, double outputRate) {
  const auto in = static_cast<std::int64_t>(std::llround(2 * inputRate));
  const auto out = static_cast<std::int64_t>(std::llround(2 * outputRate));
  assert(in > 0 && out > 0 && std::abs(in - 2 * inputRate) < 1e-9 &&
         std::abs(out - 2 * outputRate) < 1e-9);
  const std::int64_t g = std::gcd(in, out);
  L = static_cast<int>(out / g);
  M = static_cast<int>(in / g);

  // The prototype runs at L x the input rate; it must stop what would fold below the passband
  // edge at the lower of the two rates.
  const double protoRate = L * inputRate;
  const double lower = std::min(inputRate, outputRate);
  const double pass = std::min(PassbandEdge, 0.49 * lower);
  const double stop = lower - pass;
  const double cutoff = (pass + stop) / 2 / protoRate;  // cycles per prototype sample
  const double beta = 0.1102 * (StopbandDb - 8.7);
  const double width = 2 * std::numbers::pi * (stop - pass) / protoRate;
  auto length = static_cast<std::int64_t>(std::ceil((StopbandDb - 8) / (2.285 * width))) + 1;
  if (length % 2 == 0) ++length;  // odd, so that the delay is a whole prototype sample
  K = static_cast<int>((length + L - 1) / L);
  Centre = (length - 1) / 2;

  std::vector<double> prototype(static_cast<std::size_t>(K) * L, 0.0);
  const double i0Beta = std::cyl_bessel_i(0.0, beta);
  for (std::int64_t m = 0; m < length; ++m) {
    const double x = static_cast<double>(m - Centre);
    const double arg = 2 * cutoff * x;
    const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
    const double r = x / static_cast<double>(Centre);
    const double window =
        std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - r * r))) / i0Beta;
    // Each phase sees one tap in L of the zero-stuffed input: gain L keeps the level.
    prototype[static_cast<std::size_t>(m)] = L * 2 * cutoff * sinc * window;
  }
  Phases.resize(prototype.size());
  for (int p = 0; p < L; ++p)
    for (int j = 0; j < K; ++j)
      Phases[static_cast<std::size_t>(p) * K + j] =
          static_cast<float>(prototype[static_cast<std::size_t>(p + (K - 1 - j) * L)]);
  Start(0, 0);
}

void TResampler::Start(std::int64_t firstInput, std::int64_t firstOutput) {
  History.assign(static_cast<std::size_t>(K), 0.0f);
  Base = firstInput - K;
  // The first output whose newest input is at least the last silent one.
  const std::int64_t reachable = FloorDiv((firstInput - 1) * L - Centre + M - 1, M);
  Next = std::max(firstOutput, reachable);
}

void TResampler::Push(std::span<const float> input, std::vector<float>& output) {
  History.insert(History.end(), input.begin(), input.end());
  const std::int64_t end = Base + static_cast<std::int64_t>(History.size());
  for (;;) {
    const std::int64_t t = Next * M + Centre;
    const std::int64_t i = FloorDiv(t, L);
    if (i >= end) break;
    const auto p = static_cast<std::size_t>(t - i * L);
    const float* taps = Phases.data() + p * static_cast<std::size_t>(K);
    const float* x = History.data() + (i - K + 1 - Base);
    float sum = 0;
#pragma omp simd reduction(+ : sum)
    for (int j = 0; j < K; ++j) sum += taps[j] * x[j];
    output.push_back(sum);
    ++Next;
  }
  // Keep what the next output reads.
  const std::int64_t keepFrom = FloorDiv(Next * M + Centre, L) - K + 1;
  if (keepFrom > Base) {
    const auto drop = static_cast<std::size_t>(
        std::min<std::int64_t>(keepFrom - Base, static_cast<std::int64_t>(History.size())));
    History.erase(History.begin(), History.begin() + static_cast<std::ptrdiff_t>(drop));
    Base += static_cast<std::int64_t>(drop);
  }
}

}  // namespace varnel
