// Renders one WSPR transmission (110.6 s) at 22050 Hz into a buffer made ready beforehand,
// and encodes a message pair, with Google Benchmark; prints its figures, not pass or fail.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wspr/WsprEncoding.h"
#include "wspr/WsprSynthesis.h"

namespace {

using namespace varnel;

void WsprTransmission22050(benchmark::State& state) {
  std::string error;
  const auto messages = EncodeWspr("K1ABC", "FN42", 37, error);
  TWsprSound sound;
  sound.SampleRateCode = 22050;
  std::vector<std::int16_t> samples(WsprSampleCount(sound.SampleRateCode));
  for (auto _ : state) {
    if (!SynthesizeWspr(messages->Symbols[0], sound, samples, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.counters["samples_per_second"] = benchmark::Counter(
      static_cast<double>(samples.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["realtime_factor"] =
      benchmark::Counter(162 * WsprSymbolSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WsprTransmission22050)->Unit(benchmark::kMillisecond);

void WsprEncodePair(benchmark::State& state) {
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(EncodeWspr("PJ4/K1ABC", "FK52UD", 37, error));
}
BENCHMARK(WsprEncodePair)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
