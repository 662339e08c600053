#include "cli/PreviewCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "cairo/PreviewPicture.h"
#include "cli/CliBeacon.h"
#include "cli/Interrupts.h"
#include "cli/TimetableCheck.h"
#include "fftw/FftwRealFft.h"
#include "preview/PreviewAxes.h"
#include "schedule/FrameSchedule.h"
#include "schedule/Timetable.h"
#include "schedule/TimetableReview.h"

namespace varnel {

namespace {

// How far before the picture's start its first transforms and the resampler reach, with room
// to spare: the longest window is 50 s.
constexpr std::int64_t ReachMs = 60000;

// A percentage on stderr for people watching a terminal; Ctrl-C and SIGTERM stop the work.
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
    Shown = -1;
  }

 private:
  bool Show;
  int Shown = -1;
};

int Stopped(const TPreviewArguments& args) {
  std::fprintf(stderr, "varnel-cli: interrupted; \"%s\" was not written\n",
               args.OutputPath.c_str());
  return 130;
}

std::int64_t NowUtcMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<std::string> PlacePreview(const TPreviewArguments& args, int cycleSeconds,
                                        std::int64_t nowUtcMs, TPreviewOptions& options) {
  TFrameRule rule;
  rule.CycleMs = std::int64_t{cycleSeconds} * MsPerSecond;
  rule.FrameMs = args.FrameSeconds.value_or(cycleSeconds) * MsPerSecond;
  rule.OffsetMs = args.OffsetSeconds * MsPerSecond;
  if (const auto problem = FrameRuleProblem(rule)) return problem;
  options.PeriodSeconds =
      static_cast<double>(rule.FrameMs > 0 ? rule.FrameMs : rule.CycleMs) / MsPerSecond;
  options.OriginUtcMs.reset();
  if (args.FromGiven) return std::nullopt;

  // The timetable of a station, when it comes, chooses here which cycle sounds when.
  std::int64_t begin = 0;
  std::int64_t origin = 0;
  if (rule.FrameMs == 0) {
    // A free run starts where the picture does, at a whole second.
    begin = args.AtUtcMs ? *args.AtUtcMs : nowUtcMs / MsPerSecond * MsPerSecond;
    origin = begin;
  } else {
    // The frame sounding now is the one that started less than a cycle ago.
    begin = args.AtUtcMs
                ? *args.AtUtcMs
                : FrameStartAtOrAfter(rule.FrameMs, rule.OffsetMs, nowUtcMs - rule.CycleMs + 1);
    // Counting from the first cycle that still sounds where the picture's first transforms
    // reach; those before it are silent there.
    origin = FrameStartAtOrAfter(rule.FrameMs, rule.OffsetMs, begin - ReachMs - rule.CycleMs + 1);
  }
  options.OriginUtcMs = origin;
  options.FromMinutes = static_cast<double>(begin - origin) / 60000;
  return std::nullopt;
}

std::optional<std::string> PlaceTimetable(const TPreviewArguments& args, const TBeaconState& state,
                                          const std::string& cwIdText, std::int64_t nowUtcMs,
                                          TPreviewOptions& options,
                                          std::optional<double>& dialMhz) {
  if (args.FromGiven || args.FrameSeconds || args.OffsetSeconds)
    return "--from, --frame and --offset have no use with a timetable: its entries say when each "
           "transmission starts, --at where the picture does";
  const std::int64_t frameMs = std::llround(
      (options.FrameMinutes > 0 ? options.FrameMinutes * 60 : state.CycleLength) * MsPerSecond);
  const std::int64_t begin = args.AtUtcMs ? *args.AtUtcMs : nowUtcMs / frameMs * frameMs;
  // From the first transmission that still sounds where the picture's first transforms reach.
  std::string refusal;
  const std::int64_t longest = std::max(QrssCycleSoundMs(state, cwIdText, refusal).value_or(0),
                                        WsprStartDelayMs + WsprSoundMs);
  const std::int64_t origin = (begin - ReachMs - longest) / MsPerSecond * MsPerSecond;
  std::vector<TPreviewTransmission> transmissions;
  for (const TTimetableStart& start :
       TimetableStartsBetween(state.Timetable, origin, begin + frameMs + ReachMs)) {
    transmissions.push_back({static_cast<double>(start.Start - origin) / MsPerSecond,
                             start.Kind == TTransmissionKind::Wspr,
                             static_cast<std::size_t>(start.WsprNumber)});
    // A grabber on the dial the picture's first tuned transmission sets.
    if (!dialMhz && start.DialHz && start.Start >= begin && start.Start < begin + frameMs)
      dialMhz = static_cast<double>(*start.DialHz) / 1e6;
  }
  options.Transmissions = std::move(transmissions);
  options.OriginUtcMs = origin;
  options.FromMinutes = static_cast<double>(begin - origin) / 60000;
  return std::nullopt;
}

int RunPreview(const TPreviewArguments& args) {
  CatchInterrupts();
  TCliBeacon beacon;
  if (const auto error = LoadCliBeacon(args.Settings, beacon)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  // A timetable with a line that gave no entry sends nothing: there is nothing to draw.
  if (const auto& unread = beacon.State.TimetableUnread; !unread.empty()) {
    std::fprintf(stderr, "%s\n", CliRefusal(UnreadTimetableRefusal(unread.front())).c_str());
    return 1;
  }
  TPreviewOptions options = args.Preview;
  std::optional<double> dialMhz = args.DialMhz;
  if (const auto problem =
          HasTimetable(beacon.State.Timetable)
              ? PlaceTimetable(args, beacon.State, beacon.CwIdText, NowUtcMs(), options, dialMhz)
              : PlacePreview(args, beacon.State.CycleLength, NowUtcMs(), options)) {
    std::fprintf(stderr, "%s\n", Usage(*problem, "preview").Line.c_str());
    return 2;
  }
  if (Interrupted()) return Stopped(args);
  TCliProgress progress(::isatty(STDERR_FILENO));
  TFftwRealFft fft(PreviewFftSize(options.BinHz));
  const TPreview preview = MakePreview(beacon.State, beacon.CwIdText, options, fft, progress);
  switch (preview.Result) {
    case TPreviewResult::Refused:
      progress.Finish();
      std::fprintf(stderr, "%s\n", preview.Message.c_str());
      return 1;
    case TPreviewResult::Stopped:
      progress.Finish();
      return Stopped(args);
    case TPreviewResult::Done:
      break;
  }
  const std::optional<TPreviewImage> image = DrawPreview(preview, {args.Bare, dialMhz}, progress);
  if (!image) {
    progress.Finish();
    return Stopped(args);
  }
  const auto error = WritePng(*image, args.OutputPath, progress);
  progress.Finish();
  if (Interrupted()) return Stopped(args);
  if (error) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  const TSpectrogramFrame& frame = preview.Frame;
  std::string when;
  char text[96];
  if (preview.OriginUtcMs) {
    std::snprintf(text, sizeof text, "%g min from ", frame.Length / 60);
    when = text + UtcStampText(*preview.OriginUtcMs + std::llround(frame.Begin * 1000));
  } else {
    std::snprintf(text, sizeof text, "%g to %g min", frame.Begin / 60,
                  (frame.Begin + frame.Length) / 60);
    when = text;
  }
  std::printf("%s: %dx%d, %s, %g to %g Hz, colours from %.1f to %.1f dB\n", args.OutputPath.c_str(),
              image->Width, image->Height, when.c_str(), frame.Low, frame.High,
              preview.Picture.Floor, preview.Picture.Ceiling);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace varnel
