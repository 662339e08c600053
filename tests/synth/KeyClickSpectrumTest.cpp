#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "morse/Morse.h"
#include "synth/RateConstants.h"
#include "synth/SampleSynthesis.h"
#include "synth/SynthTestSupport.h"

namespace varnel {
namespace {

using namespace test;

constexpr int WindowSize = 32768;
constexpr double Tone = 800;  // Hz

// One slot sends "  E" at a 3 s dot, 800 Hz, 11025 Hz: 12 s of silence, then one dot keyed
// over slots 14 to 16.
std::vector<std::int16_t> DotSamples(std::uint16_t edgeMs) {
  TBeaconState state;
  SetDefaults(state);
  state.SampleRate = 11025;
  state.CycleLength = 40;
  tQRSS& slot = state.Qrss[1];
  slot = {true, "  E", 3, static_cast<std::uint16_t>(Tone), 0};
  slot.EdgeMs = edgeMs;
  for (int i = 1; i <= 8; ++i) {
    std::string bits = "0";
    for (char c : state.Qrss[i].Text) bits += MorseCode(c, state.Qrss[i].DotLength);
    bits.resize(state.CycleLength + 1u, '0');
    state.MessageBits[i] = bits;
  }
  state.CwIdBits = "  ";
  TSlotArray<double> amplitude;
  for (int i = 1; i <= 8; ++i) amplitude[i] = 1;
  TVectorSink sink;
  TRecordingHost host;
  EXPECT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::Completed);
  return sink.Samples;
}

// Power spectra through a Hann window of WindowSize samples, in dBc: relative to the strongest
// bin of the steady full-level tone seen through the same window (the carrier as a grabber
// shows it between key edges). Entry b is the bin b x R / WindowSize Hz.
class TSpectrum {
 public:
  TSpectrum()
      : In(fftw_alloc_real(WindowSize)),
        Out(fftw_alloc_complex(WindowSize / 2 + 1)),
        Plan(fftw_plan_dft_r2c_1d(WindowSize, In, Out, FFTW_ESTIMATE)) {}
  ~TSpectrum() {
    fftw_destroy_plan(Plan);
    fftw_free(Out);
    fftw_free(In);
  }

  // The window centred on sample `centre`; samples outside the file count as silence.
  std::vector<double> At(const std::vector<std::int16_t>& samples, int centre) {
    const int first = centre - WindowSize / 2;
    std::vector<double> power = Power([&](int n) {
      const int at = first + n;
      return at >= 0 && at < static_cast<int>(samples.size()) ? samples[at] : 0.0;
    });
    for (double& p : power) p = 10 * std::log10(std::max(p / Carrier, 1e-30));
    return power;
  }

 private:
  template <typename F>
  std::vector<double> Power(F sample) {
    for (int n = 0; n < WindowSize; ++n)
      In[n] = (0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / WindowSize)) * sample(n);
    fftw_execute(Plan);
    std::vector<double> power(WindowSize / 2 + 1);
    for (std::size_t b = 0; b < power.size(); ++b)
      power[b] = Out[b][0] * Out[b][0] + Out[b][1] * Out[b][1];
    return power;
  }

  double SteadyCarrier() {
    const std::vector<double> power =
        Power([](int n) { return 8000 * std::sin(2 * std::numbers::pi * Tone * n / 11025); });
    return *std::max_element(power.begin(), power.end());
  }

  double* In;
  fftw_complex* Out;
  fftw_plan Plan;
  double Carrier = SteadyCarrier();
};

// The strongest bin from 5 Hz to 40 Hz away from the tone, on either side, in dBc.
double WorstSplatter(const std::vector<double>& dB) {
  const double binHz = 11025.0 / WindowSize;
  double worst = -300;
  for (std::size_t b = 0; b < dB.size(); ++b) {
    const double away = std::fabs(b * binHz - Tone);
    if (away >= 5 && away <= 40) worst = std::max(worst, dB[b]);
  }
  return worst;
}

// Windows centred on the rising and the falling edge, from its first sample to its last.
double WorstOverEdges(std::uint16_t edgeMs) {
  const std::vector<std::int16_t> samples = DotSamples(edgeMs);
  const int m = 11025, H = SlotEdgeSamples(RateConstants(11025), edgeMs);
  const int rise = 13 * m, fallEnd = 16 * m;
  TSpectrum spectrum;
  double worst = -300;
  for (int step = 0; step <= 16; ++step) {
    const int into = (H - 1) * step / 16;
    worst = std::max(worst, WorstSplatter(spectrum.At(samples, rise + into)));
    worst = std::max(worst, WorstSplatter(spectrum.At(samples, fallEnd - H + into)));
  }
  return worst;
}

TEST(KeyClickSpectrum, EdgesOf600MsKeepTheNeighboursClear) {
  const double long600 = WorstOverEdges(600);
  const double short50 = WorstOverEdges(50);
  std::printf("worst from 5 to 40 Hz off the tone: %.1f dBc at 600 ms, %.1f dBc at 50 ms\n",
              long600, short50);
  EXPECT_LT(long600, -60);
  EXPECT_NEAR(short50, -33, 2);  // tolerance: the 50 ms edge spreads to about -33 dBc at 5 Hz
}

}  // namespace
}  // namespace varnel
