// Renders the heaviest cycle the beacon can be set to and prints how long it took and how
// much memory it held: 99 minutes at 22050 Hz, all eight slots keyed most of the time; then
// the same cycle with all eight slots in FSK-CW (prefix fsk_).
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "settings/BeaconState.h"
#include "synth/CreateCommand.h"
#include "synth/SampleSynthesis.h"

namespace {

using namespace varnel;
using namespace varnel::bench;

class TNullSink : public ISampleSink {
 public:
  bool Write(std::span<const std::int16_t> samples) override {
    Count += samples.size();
    return true;
  }
  std::uint64_t Count = 0;
};

// Seconds of processor time this process has used: on a busy machine a fairer measure of the
// work than the time on the wall.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: varnel-render-bench OUTPUT.wav\n");
    return 2;
  }
  TQuietHost host;
  // The cycle in CW, then the same cycle with every slot in FSK-CW, which keeps all eight tones
  // sounding through the messages and glides at every change.
  const struct {
    const char* Prefix;
    TKeyingMode Mode;
  } modes[] = {{"", TKeyingMode::Cw}, {"fsk_", TKeyingMode::FskCw}};
  for (const auto& [prefix, mode] : modes) {
    // Each render starts from the same disk: no earlier file to replace, nothing left to flush.
    std::remove(argv[1]);
    sync();
    TBeaconState state = EightSlots(99);
    for (int n = 1; n <= 8; ++n) state.Qrss[n].Mode = mode;

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const TCreateOutcome outcome = CreateWaveFile(state, "TEST", argv[1], host);
    const double cpu = CpuSeconds() - cpuStart;
    const double seconds = Seconds(start);
    if (outcome.Result != TCreateResult::Done) {
      std::fprintf(stderr, "render failed: %s\n", outcome.Message.c_str());
      return 1;
    }
    const double peak = PeakMegabytes();

    // The same cycle again into a sink that only looks at the samples: the synthesis alone.
    TSlotArray<double> amplitude;
    for (int n = 1; n <= 8; ++n) amplitude[n] = std::pow(10.0, -state.Qrss[n].Attenuation / 20.0);
    TNullSink sink;
    const auto synthStart = std::chrono::steady_clock::now();
    const double synthCpuStart = CpuSeconds();
    SynthesizeSamples(state, amplitude, sink, host);
    const double synthCpu = CpuSeconds() - synthCpuStart;
    const double synthSeconds = Seconds(synthStart);

    if (mode == TKeyingMode::Cw) {
      std::printf("tones %d %d %d %d %d %d %d %d\n", Tones[0], Tones[1], Tones[2], Tones[3],
                  Tones[4], Tones[5], Tones[6], Tones[7]);
      std::printf("samples %llu\n", static_cast<unsigned long long>(sink.Count));
    }
    std::printf("%srender_seconds %.3f\n", prefix, seconds);
    std::printf("%srender_samples_per_second %.0f\n", prefix, sink.Count / seconds);
    std::printf("%srender_cpu_seconds %.3f\n", prefix, cpu);
    std::printf("%ssynthesis_only_seconds %.3f\n", prefix, synthSeconds);
    std::printf("%ssynthesis_only_cpu_seconds %.3f\n", prefix, synthCpu);
    std::printf("%speak_memory_mb %.1f\n", prefix, peak);
    std::printf("%sinfo %s\n", prefix, outcome.InfoText.c_str());
  }
  return 0;
}
