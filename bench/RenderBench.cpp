// Renders the heaviest cycle the beacon can be set to and prints how long it took and how
// much memory it held: 99 minutes at 22050 Hz, all eight slots keyed most of the time; then
// the same cycle with all eight slots in FSK-CW (prefix fsk_).
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "settings/BeaconState.h"
#include "synth/CreateCommand.h"
#include "synth/SampleSynthesis.h"

namespace {

using namespace varnel;

constexpr std::uint16_t Tones[8] = {1001, 1013, 1031, 1049, 1061, 1087, 1093, 1103};  // Hz

class TQuietHost : public ICreateHost {
 public:
  void WritingBegins() override {}
  void Progress(const std::string&) override {}
  bool KeepAlive() override { return true; }
};

class TNullSink : public ISampleSink {
 public:
  bool Write(std::span<const std::int16_t> samples) override {
    Count += samples.size();
    return true;
  }
  std::uint64_t Count = 0;
};

// Slot n sends "0" (dashes only, keyed 15 units of 22) at a dot length of 9 + n seconds, as
// many times as fit the cycle, at 7 dB so that eight of them stay within the level budget.
TBeaconState WorstCase() {
  TBeaconState state;
  SetDefaults(state);
  state.CycleLength = 5940;
  state.SampleRate = 22050;
  state.Wpm = 15;
  for (int n = 1; n <= 8; ++n) {
    tQRSS& slot = state.Qrss[n];
    slot.Enabled = true;
    slot.DotLength = static_cast<std::uint16_t>(9 + n);
    slot.Text = std::string(std::min(25, 5940 / (22 * slot.DotLength)), '0');
    slot.Frequency = Tones[n - 1];
    slot.Attenuation = 7;
  }
  return state;
}

// Seconds of processor time this process has used: on a busy machine a fairer measure of the
// work than the time on the wall.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // ru_maxrss is in kilobytes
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
    TBeaconState state = WorstCase();
    for (int n = 1; n <= 8; ++n) state.Qrss[n].Mode = mode;

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const TCreateOutcome outcome = CreateWaveFile(state, "TEST", argv[1], host);
    const double cpu = CpuSeconds() - cpuStart;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const double synthSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - synthStart).count();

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
