#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace varnel {

// White Gaussian noise for the preview, the same for the same seed whichever standard library
// built it: the 64-bit Mersenne Twister, whose output the C++ standard fixes, through
// Box-Muller rather than the library's own (unspecified) normal distribution.
class TNoiseSource {
 public:
  // `sigma`: the noise's RMS in sample units.
  TNoiseSource(std::uint64_t seed, double sigma);
  void AddTo(std::span<float> samples);

  // The RMS at `rate` Hz that puts a full-level tone (amplitude 8000, power 8000^2 / 2)
  // `snrDb` above the noise's power in a 2500 Hz band, the bandwidth of a receiver's SSB
  // filter: white noise of RMS sigma at `rate` spreads sigma^2 over rate / 2 Hz.
  static double SigmaFor(double snrDb, double rate);

 private:
  double Uniform();  // in (0, 1]

  std::mt19937_64 Engine;
  double Sigma;
  double Spare = 0;
  bool HasSpare = false;
};

}  // namespace varnel
