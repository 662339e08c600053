// Times the grabber preview against rendering the same samples to a wave file, and reports
// the peak memory of one preview: run bench/run-preview-bench.sh for the figures.
//   varnel-preview-bench speed WORK_DIR     a 10-minute frame of an 8-slot 22050 Hz cycle, and
//                                           one of a timetable that sends QRSS and WSPR
//   varnel-preview-bench memory MINUTES     one whole cycle of that many minutes, previewed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "fftw/FftwRealFft.h"
#include "preview/Preview.h"
#include "settings/BeaconState.h"
#include "synth/CreateCommand.h"

namespace {

using namespace varnel;
using namespace varnel::bench;

class TQuietProgress : public IPreviewProgress {
 public:
  bool Continue(double) override { return true; }
};

TPreview Preview(const TBeaconState& state, const TPreviewOptions& options) {
  TFftwRealFft fft(TSpectrogram::FftSize);
  TQuietProgress progress;
  return MakePreview(state, "TEST", options, fft, progress);
}

int Speed(const std::string& dir) {
  TPreviewOptions frame;  // minutes 0 to 10, 1000 x 400
  TPreviewOptions noisy = frame;
  noisy.SnrDb = 0;

  // A 10-minute cycle: the frame holds exactly the samples the render writes.
  TBeaconState state = EightSlots(10);
  TQuietHost host;
  auto start = std::chrono::steady_clock::now();
  const TCreateOutcome outcome = CreateWaveFile(state, "TEST", dir + "/bench.wav", host);
  const double render = Seconds(start);
  std::remove((dir + "/bench.wav").c_str());
  if (outcome.Result != TCreateResult::Done) {
    std::fprintf(stderr, "render failed: %s\n", outcome.Message.c_str());
    return 1;
  }
  start = std::chrono::steady_clock::now();
  const TPreview preview = Preview(state, frame);
  const double previewSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  Preview(state, noisy);
  const double noisySeconds = Seconds(start);

  // The first frame of a 99-minute cycle: the synthesis stops once the frame is complete.
  start = std::chrono::steady_clock::now();
  Preview(EightSlots(99), frame);
  const double longFirst = Seconds(start);
  frame.FromMinutes = 89;
  start = std::chrono::steady_clock::now();
  Preview(EightSlots(99), frame);
  const double longLast = Seconds(start);

  // A timetable's frame with both kinds: the 8-slot QRSS cycle of 6 minutes at minute 0, a WSPR
  // transmission at minute 8, as "QRSS 10 0" and "WSPR 10 8" place them.
  TBeaconState both = EightSlots(6);
  both.WsprCall = "K1ABC";
  both.WsprLocator = "FN42";
  both.WsprPower = "37";
  TPreviewOptions timetable;
  timetable.Transmissions = std::vector<TPreviewTransmission>{{0, false, 0}, {8 * 60 + 1, true, 0}};
  start = std::chrono::steady_clock::now();
  const TPreview bothPreview = Preview(both, timetable);
  const double bothSeconds = Seconds(start);

  if (preview.Result != TPreviewResult::Done) return 1;
  if (bothPreview.Result != TPreviewResult::Done) {
    std::fprintf(stderr, "timetable preview failed: %s\n", bothPreview.Message.c_str());
    return 1;
  }
  std::printf("render_10min_seconds %.3f\n", render);
  std::printf("preview_10min_seconds %.3f\n", previewSeconds);
  std::printf("preview_10min_noise_seconds %.3f\n", noisySeconds);
  std::printf("preview_99min_first_frame_seconds %.3f\n", longFirst);
  std::printf("preview_99min_minutes_89_to_99_seconds %.3f\n", longLast);
  std::printf("preview_10min_qrss_and_wspr_seconds %.3f\n", bothSeconds);
  return 0;
}

int Memory(int minutes) {
  TPreviewOptions whole;
  whole.FrameMinutes = 0;
  const auto start = std::chrono::steady_clock::now();
  const TPreview preview = Preview(EightSlots(static_cast<std::uint16_t>(minutes)), whole);
  const double seconds = Seconds(start);
  if (preview.Result != TPreviewResult::Done) {
    std::fprintf(stderr, "preview failed: %s\n", preview.Message.c_str());
    return 1;
  }
  std::printf("whole_cycle_minutes %d\n", minutes);
  std::printf("whole_cycle_seconds %.3f\n", seconds);
  std::printf("peak_memory_mb %.1f\n", PeakMegabytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "speed") == 0) return Speed(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "memory") == 0) return Memory(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: varnel-preview-bench speed WORK_DIR | memory MINUTES\n");
  return 2;
}
