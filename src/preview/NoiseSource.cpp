/*
 * Adds seeded Gaussian noise to samples, making normal values in pairs from two uniform draws.
 */
#include "preview/NoiseSource.h"

#include <cmath>
#include <numbers>

namespace varnel {

namespace {

constexpr double FullLevelPower = 8000.0 * 8000.0 / 2;
constexpr double ReceiverBandwidth = 2500;  // Hz

}  // namespace

TNoiseSource::TNoiseSource(std::uint64_t seed, double sigma) : Engine(seed), Sigma(sigma) {}

double TNoiseSource::SigmaFor(double snrDb, double rate) {
  const double noiseIn2500 = FullLevelPower / std::pow(10.0, snrDb / 10);
  // At 0 dB and 5000 Hz the noise fills exactly 2500 Hz, so sigma is sqrt(32000000), about 5657.
  return std::sqrt(noiseIn2500 * (rate / 2) / ReceiverBandwidth);
}

double TNoiseSource::Uniform() {
  // 53 random bits, shifted off zero so that the logarithm below stays finite.
  return (static_cast<double>(Engine() >> 11) + 1) * 0x1.0p-53;
}

void TNoiseSource::AddTo(std::span<float> samples) {
  for (float& sample : samples) {
    double value;
    // The spare outlives the call, so cutting a stream into different blocks leaves its noise
    // unchanged.
    if (HasSpare) {
      value = Spare;
      HasSpare = false;
    } else {
      // Radius draws before angle; swapping them would change the noise a seed gives.
      const double radius = std::sqrt(-2 * std::log(Uniform()));
      const double angle = 2 * std::numbers::pi * Uniform();
      value = radius * std::cos(angle);
      Spare = radius * std::sin(angle);
      HasSpare = true;
    }
    sample += static_cast<float>(Sigma * value);
  }
}

}  // namespace varnel
