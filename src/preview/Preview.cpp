#include "preview/Preview.h"

#include <algorithm>
#include <cmath>

#include "preview/NoiseSource.h"
#include "preview/Resampler.h"
#include "synth/CreateCommand.h"
#include "synth/RateConstants.h"
#include "synth/SampleSynthesis.h"

namespace varnel {

namespace {

constexpr std::size_t ZeroBlock = 4096;  // input samples of silence fed at a time

// The stream from the synthesis rate to the spectrogram: resampled, noise added, shown.
// Input sample g is the signal at g / R seconds of the run.
class TPreviewStream {
 public:
  TPreviewStream(double inputRate, TSpectrogram& spectrogram, std::optional<double> snrDb,
                 std::uint64_t seed)
      : Resampler(inputRate, TSpectrogram::Rate),
        Spectrogram(spectrogram),
        Noise(seed, snrDb ? TNoiseSource::SigmaFor(*snrDb, TSpectrogram::Rate) : 0),
        WithNoise(snrDb.has_value()) {
    // Enough input before the first window for the filter to have settled; the inputs past
    // the last window's end only complete its outputs.
    const double ratio = inputRate / TSpectrogram::Rate;
    const auto margin = static_cast<std::int64_t>(Resampler.Taps()) + 2;
    First = static_cast<std::int64_t>(std::floor(spectrogram.FirstSample() * ratio)) - margin;
    End = static_cast<std::int64_t>(std::ceil(spectrogram.EndSample() * ratio)) + margin;
    Resampler.Start(First, spectrogram.FirstSample());
    Position = First;
  }

  std::int64_t FirstInput() const { return First; }
  std::int64_t EndInput() const { return End; }
  std::int64_t Position = 0;  // the next input sample
  bool Complete() const { return Spectrogram.Complete(); }

  // Input samples from `start` on; those before Position were not needed.
  void Feed(std::int64_t start, std::span<const float> samples) {
    if (start + static_cast<std::int64_t>(samples.size()) <= Position || Complete()) return;
    if (start < Position) samples = samples.subspan(static_cast<std::size_t>(Position - start));
    Output.clear();
    Resampler.Push(samples, Output);
    Position += static_cast<std::int64_t>(samples.size());
    if (Output.empty()) return;
    if (WithNoise) Noise.AddTo(Output);
    Spectrogram.Push(Output);
  }

  // Silence up to input `end`, a block at a time; false when `progress` says stop.
  bool Silence(std::int64_t end, IPreviewProgress& progress, double workStart) {
    const std::vector<float> zeros(ZeroBlock, 0.0f);
    while (Position < end && !Complete()) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(end - Position, static_cast<std::int64_t>(ZeroBlock)));
      Feed(Position, std::span<const float>(zeros.data(), n));
      if (!progress.Continue(Fraction(Position, workStart))) return false;
    }
    return true;
  }

  double Fraction(std::int64_t at, double workStart) const {
    const double done =
        (static_cast<double>(at) - workStart) / (static_cast<double>(End) - workStart);
    return std::clamp(done, 0.0, 1.0);
  }

 private:
  TResampler Resampler;
  TSpectrogram& Spectrogram;
  TNoiseSource Noise;
  bool WithNoise;
  std::int64_t First = 0;
  std::int64_t End = 0;
  std::vector<float> Output;
};

// One cycle's synthesis into the stream, starting at input `CycleStart`; it ends the
// synthesis once the picture has all it needs.
class TCycleSink : public ISampleSink {
 public:
  explicit TCycleSink(TPreviewStream& stream) : Stream(stream) {}
  bool Write(std::span<const std::int16_t> samples) override {
    const std::int64_t start = CycleStart + Written;
    Written += static_cast<std::int64_t>(samples.size());
    if (CycleStart + Written > Stream.Position) {
      Block.resize(samples.size());
      std::copy(samples.begin(), samples.end(), Block.begin());
      Stream.Feed(start, Block);
    }
    return !Stream.Complete();
  }
  std::int64_t CycleStart = 0;
  std::int64_t Written = 0;

 private:
  TPreviewStream& Stream;
  std::vector<float> Block;
};

// The Create command's host while the preview synthesises: nothing to show, a progress to ask.
class TPreviewHost : public ICreateHost {
 public:
  explicit TPreviewHost(IPreviewProgress& progress) : Reporter(progress) {}
  void WritingBegins() override {}
  void Progress(const std::string&) override {}
  bool KeepAlive() override {
    if (!Stream) return true;
    return Reporter.Continue(Stream->Fraction(Sink->CycleStart + Sink->Written, WorkStart));
  }
  TPreviewStream* Stream = nullptr;
  TCycleSink* Sink = nullptr;
  double WorkStart = 0;

 private:
  IPreviewProgress& Reporter;
};

}  // namespace

std::vector<TToneMark> ToneMarks(const TBeaconState& state) {
  std::vector<TToneMark> marks;
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    if (!slot.Enabled) continue;
    marks.push_back({i, static_cast<double>(slot.Frequency), false});
    if (slot.Mode != TKeyingMode::Cw)
      marks.push_back({i, static_cast<double>(slot.Frequency) + slot.Shift, true});
  }
  return marks;
}

void DefaultBand(const TBeaconState& state, double& low, double& high) {
  const std::vector<TToneMark> marks = ToneMarks(state);
  if (marks.empty()) {
    low = state.Qrss[1].Frequency - PreviewMarginHz;
    high = state.Qrss[1].Frequency + PreviewMarginHz;
  } else {
    low = high = marks.front().Frequency;
    for (const TToneMark& mark : marks) {
      low = std::min(low, mark.Frequency);
      high = std::max(high, mark.Frequency);
    }
    low -= PreviewMarginHz;
    high += PreviewMarginHz;
  }
  low = std::clamp(low, 0.0, PreviewTopHz - 1);
  high = std::clamp(high, low + 1, PreviewTopHz);
}

TPreview MakePreview(const TBeaconState& state, std::string_view cwIdText,
                     const TPreviewOptions& options, IRealFft& fft, IPreviewProgress& progress) {
  TPreview preview;
  preview.CwIdText = std::string(cwIdText);
  preview.CycleLength = state.CycleLength;
  preview.Tones = ToneMarks(state);
  preview.SnrDb = options.SnrDb;
  preview.Seed = options.Seed;

  // The element strings are built in a copy: the window's state stays as the last Create left
  // it.
  TBeaconState cycleState = state;
  TPreviewHost host(progress);
  const TPreparedCycle cycle = PrepareCycle(cycleState, cwIdText, host, '.');
  preview.Pep = cycle.Pep;
  if (cycle.Refusal) {
    preview.Message = *cycle.Refusal;
    return preview;
  }

  TSpectrogramFrame& frame = preview.Frame;
  frame.Begin = options.FromMinutes * 60;
  frame.Length = options.FrameMinutes > 0 ? options.FrameMinutes * 60 : state.CycleLength;
  DefaultBand(state, frame.Low, frame.High);
  if (options.Low) frame.Low = *options.Low;
  if (options.High) frame.High = *options.High;
  frame.Width = options.Width;
  frame.Height = options.Height;

  TSpectrogram spectrogram(frame, fft);
  const double rate = RateConstants(cycleState.SampleRate).R;
  TPreviewStream stream(rate, spectrogram, options.SnrDb, options.Seed);
  TCycleSink sink(stream);
  host.Stream = &stream;
  host.Sink = &sink;

  // Playback starts the file again every CycleLength seconds; the samples of each cycle are
  // the same. Cycles that end before the first needed sample are skipped.
  const double period = static_cast<double>(cycleState.CycleLength) * rate;  // samples
  const auto samples = static_cast<std::int64_t>(cycle.SampleCount);
  auto cycleStart = [period](std::int64_t k) {
    return std::llround(static_cast<double>(k) * period);
  };
  std::int64_t k = std::max<std::int64_t>(
      0, static_cast<std::int64_t>(std::floor(static_cast<double>(stream.FirstInput()) / period)));
  host.WorkStart = static_cast<double>(std::min<std::int64_t>(stream.FirstInput(), cycleStart(k)));

  preview.Result = TPreviewResult::Stopped;
  for (; !stream.Complete(); ++k) {
    const std::int64_t start = cycleStart(k);
    if (!stream.Silence(start, progress, host.WorkStart)) return preview;
    if (stream.Complete()) break;
    if (start + samples <= stream.Position) continue;
    sink.CycleStart = start;
    sink.Written = 0;
    if (SynthesizeCycle(cycleState, cycle, sink, host) == TSynthesisResult::Abandoned)
      return preview;
    if (!stream.Silence(start + samples, progress, host.WorkStart)) return preview;
  }
  preview.Picture = spectrogram.Finish();
  preview.Result = TPreviewResult::Done;
  return preview;
}

}  // namespace varnel
