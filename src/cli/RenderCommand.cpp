#include "cli/RenderCommand.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/CliBeacon.h"
#include "cli/Interrupts.h"
#include "cli/TimetableCheck.h"
#include "fst4w/Fst4wStation.h"
#include "synth/CreateCommand.h"
#include "synth/WaveFile.h"
#include "wspr/WsprStation.h"

namespace varnel {

namespace {

// A progress bar on stderr for people watching a terminal; nothing otherwise.
class TCliHost : public ICreateHost {
 public:
  explicit TCliHost(bool showProgress) : ShowProgress(showProgress) {}

  void WritingBegins() override {}

  void Progress(const std::string& infoText) override {
    if (!ShowProgress || infoText == Shown) return;
    Shown = infoText;
    // The info text ends in the percentage: "creating file ... 37%".
    const std::size_t digits = infoText.find_last_not_of("0123456789%");
    const int percent =
        std::atoi(infoText.c_str() + (digits == std::string::npos ? 0 : digits + 1));
    constexpr int Width = 30;
    const int filled = percent * Width / 100;
    std::fprintf(stderr, "\r%s [%s%s]", infoText.c_str(), std::string(filled, '#').c_str(),
                 std::string(Width - filled, ' ').c_str());
    std::fflush(stderr);
  }

  bool KeepAlive() override { return !Interrupted(); }

  // Clears the bar so that what follows starts on a clean line.
  void Finish() {
    if (!Shown.empty()) std::fputs("\r\x1b[K", stderr);
  }

 private:
  bool ShowProgress;
  std::string Shown;  // the info text on the bar now
};

// One WSPR transmission of the settings' station: the first of a pair.
int RenderWspr(const TBeaconState& state, const std::string& path) {
  std::string error;
  const auto station = WsprStationOf(state, error);
  if (!station) {
    std::fprintf(stderr, "%s\n", CliRefusal(error).c_str());
    return 1;
  }
  const auto samples = SynthesizeWspr(station->Messages.Symbols[0], station->Sound, error);
  if (!samples) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (const auto failure = WriteWaveFile(path, state.SampleRate, *samples)) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return 2;
  }
  std::printf("creating file ... done (WSPR \"%s\" at %d Hz)\n", station->Messages.Texts[0].c_str(),
              static_cast<int>(station->Sound.AudioHz));
  return std::fflush(stdout) == 0 ? 0 : 2;
}

// One FST4W transmission of the settings' station in `period`, written a block at a time.
int RenderFst4w(const TBeaconState& state, TFst4wPeriod period, const std::string& path) {
  std::string error;
  auto station = Fst4wStationOf(state, error);
  if (!station) {
    std::fprintf(stderr, "%s\n", CliRefusal(error).c_str());
    return 1;
  }
  station->Sound.Period = period;
  TFst4wWave wave(station->Transmission.Symbols, station->Sound);
  if (const auto failure =
          WriteWaveFile(path, state.SampleRate, wave.SampleCount(),
                        [&wave](std::span<std::int16_t> block) { return wave.Render(block); })) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return 2;
  }
  std::printf("creating file ... done (%s \"%s\" at %d Hz)\n", Fst4wPeriodName(period).c_str(),
              station->Transmission.Text.c_str(), static_cast<int>(station->Sound.AudioHz));
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int RunRender(const TRenderArguments& args) {
  TCliBeacon beacon;
  if (const auto error = LoadCliBeacon(args.Settings, beacon)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  const std::string output = RenderOutput(args);
  if (args.Wspr) return RenderWspr(beacon.State, output);
  if (args.Fst4w) return RenderFst4w(beacon.State, *args.Fst4w, output);
  // What the window would send is checked by the Create itself; an identification that leaves
  // the messages no time is refused here, before anything is written.
  if (!CheckCycle(beacon.State, beacon.CwIdText)) {
    if (const auto refusal = CheckIdentification(beacon.State, beacon.CwIdText)) {
      std::fprintf(stderr, "%s\n", refusal->c_str());
      return 1;
    }
  }
  CatchInterrupts();
  TCliHost host(!args.Quiet && ::isatty(STDERR_FILENO));
  const TCreateOutcome outcome = CreateWaveFile(beacon.State, beacon.CwIdText, output, host, '.');
  host.Finish();
  switch (outcome.Result) {
    case TCreateResult::Done:
      std::printf("%s\n", outcome.InfoText.c_str());
      return std::fflush(stdout) == 0 ? 0 : 2;
    case TCreateResult::Refused:
      std::fprintf(stderr, "%s\n", outcome.Message.c_str());
      return 1;
    case TCreateResult::Abandoned:
      std::fprintf(stderr, "varnel-cli: interrupted; \"%s\" was not written\n", output.c_str());
      return 130;
    case TCreateResult::WriteFailed:
      break;
    case TCreateResult::CloseFailed:
      std::fprintf(stderr, "%s\n%s\n", outcome.Message.c_str(), outcome.Reason.c_str());
      return 2;
  }
  std::fprintf(stderr, "%s\n", outcome.Message.c_str());
  return 2;
}

}  // namespace varnel
