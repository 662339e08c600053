#include "cli/PreviewCommand.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "cli/CliBeacon.h"
#include "cli/Interrupts.h"
#include "fftw/FftwRealFft.h"
#include "cairo/PreviewPicture.h"

namespace varnel {

namespace {

// A percentage on stderr for people watching a terminal; Ctrl-C stops the work.
class TCliProgress : public IPreviewProgress {
 public:
  explicit TCliProgress(bool show) : Show(show) {}
  bool Continue(double fraction) override {
    const int percent = static_cast<int>(std::lround(100 * fraction));
    if (Show && percent != Shown) {
      Shown = percent;
      std::fprintf(stderr, "\rpreviewing ... %d%%", percent);
      std::fflush(stderr);
    }
    return !Interrupted();
  }
  void Finish() {
    if (Shown >= 0) std::fputs("\r\x1b[K", stderr);
  }

 private:
  bool Show;
  int Shown = -1;
};

}  // namespace

int RunPreview(const TPreviewArguments& args) {
  TCliBeacon beacon;
  if (const auto error = LoadCliBeacon(args.Settings, beacon)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  CatchInterrupts();
  TCliProgress progress(::isatty(STDERR_FILENO));
  TFftwRealFft fft(TSpectrogram::FftSize);
  const TPreview preview = MakePreview(beacon.State, beacon.CwIdText, args.Preview, fft, progress);
  progress.Finish();
  switch (preview.Result) {
    case TPreviewResult::Refused:
      std::fprintf(stderr, "%s\n", preview.Message.c_str());
      return 1;
    case TPreviewResult::Stopped:
      std::fprintf(stderr, "varnel-cli: interrupted; \"%s\" was not written\n",
                   args.OutputPath.c_str());
      return 130;
    case TPreviewResult::Done:
      break;
  }
  const TPreviewImage image = DrawPreview(preview, {args.Bare, args.DialMhz});
  if (const auto error = WritePng(image, args.OutputPath)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  const TSpectrogramFrame& frame = preview.Frame;
  std::printf("%s: %dx%d, %g to %g min, %g to %g Hz, colours from %.1f to %.1f dB\n",
              args.OutputPath.c_str(), image.Width, image.Height, frame.Begin / 60,
              (frame.Begin + frame.Length) / 60, frame.Low, frame.High, preview.Picture.Floor,
              preview.Picture.Ceiling);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace varnel
