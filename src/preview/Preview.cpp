#include "preview/Preview.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cmath>

#include "preview/NoiseSource.h"
#include "preview/Resampler.h"
#include "synth/CreateCommand.h"
#include "synth/RateConstants.h"
#include "synth/SampleSynthesis.h"
#include "wspr/WsprStation.h"

namespace varnel {

namespace {

constexpr std::size_t ZeroBlock = 4096;  // input samples of silence fed at a time
// How often the work asks whether to go on: a stop is honoured well within half a second.
constexpr auto AskInterval = std::chrono::milliseconds(5);

// The progress, asked at most every AskInterval however often the work looks; once it said
// stop, it stays stopped.
class TProgressGate {
 public:
  explicit TProgressGate(IPreviewProgress& progress) : Progress(progress) {}
  bool Continue(double fraction) {
    if (Stopped) return false;
    const auto now = std::chrono::steady_clock::now();
    if (Asked && now - LastAsk < AskInterval) return true;
    Asked = true;
    LastAsk = now;
    Stopped = !Progress.Continue(fraction);
    return !Stopped;
  }
  bool Stop() const { return Stopped; }

 private:
  IPreviewProgress& Progress;
  std::chrono::steady_clock::time_point LastAsk;
  bool Asked = false;
  bool Stopped = false;
};

// The gate as a progress for the spectrogram's last pass.
class TGatedProgress : public IPreviewProgress {
 public:
  explicit TGatedProgress(TProgressGate& gate) : Gate(gate) {}
  bool Continue(double fraction) override { return Gate.Continue(fraction); }

 private:
  TProgressGate& Gate;
};

// The stream from the synthesis rate to the spectrogram: resampled, noise added, shown.
// Input sample g is the signal at g / R seconds of the run.
class TPreviewStream {
 public:
  TPreviewStream(double inputRate, TSpectrogram& spectrogram, std::optional<double> snrDb,
                 std::uint64_t seed, TProgressGate& gate)
      : Resampler(inputRate, TSpectrogram::Rate),
        Spectrogram(spectrogram),
        Noise(seed, snrDb ? TNoiseSource::SigmaFor(*snrDb, TSpectrogram::Rate) : 0),
        WithNoise(snrDb.has_value()),
        Gate(gate) {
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
  // The picture needs no more input: it is complete, or the progress said stop.
  bool Done() const { return Complete() || Gate.Stop(); }
  double WorkStart = 0;  // the input the work counts from

  // Input samples from `start` on; those before Position were not needed. The spectrogram
  // takes them a hop at a time, so the progress is asked between its transforms.
  void Feed(std::int64_t start, std::span<const float> samples) {
    if (start + static_cast<std::int64_t>(samples.size()) <= Position || Done()) return;
    if (start < Position) samples = samples.subspan(static_cast<std::size_t>(Position - start));
    Output.clear();
    Resampler.Push(samples, Output);
    Position += static_cast<std::int64_t>(samples.size());
    if (Output.empty()) return;
    if (WithNoise) Noise.AddTo(Output);
    const auto hop = static_cast<std::size_t>(Spectrogram.Hop());
    for (std::size_t at = 0; at < Output.size() && !Done(); at += hop) {
      Spectrogram.Push(
          std::span<const float>(Output).subspan(at, std::min(hop, Output.size() - at)));
      Gate.Continue(Fraction(Position));
    }
  }

  // Silence up to input `end`, a block at a time; false when the progress says stop.
  bool Silence(std::int64_t end) {
    static const std::array<float, ZeroBlock> Zeros{};
    while (Position < end && !Done()) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(end - Position, static_cast<std::int64_t>(ZeroBlock)));
      Feed(Position, std::span<const float>(Zeros.data(), n));
      Gate.Continue(Fraction(Position));
    }
    return !Gate.Stop();
  }

  double Fraction(std::int64_t at) const {
    const double done =
        (static_cast<double>(at) - WorkStart) / (static_cast<double>(End) - WorkStart);
    return std::clamp(done, 0.0, 1.0);
  }

 private:
  TResampler Resampler;
  TSpectrogram& Spectrogram;
  TNoiseSource Noise;
  bool WithNoise;
  TProgressGate& Gate;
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
    return !Stream.Done();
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
  explicit TPreviewHost(TProgressGate& gate) : Gate(gate) {}
  void WritingBegins() override {}
  void Progress(const std::string&) override {}
  bool KeepAlive() override {
    if (!Stream) return Gate.Continue(0);
    return Gate.Continue(Stream->Fraction(Sink->CycleStart + Sink->Written));
  }
  TPreviewStream* Stream = nullptr;
  TCycleSink* Sink = nullptr;

 private:
  TProgressGate& Gate;
};

// Products of 2, 3 and 5 up to `most`, even ones only.
std::vector<std::size_t> EvenSmoothSizes(std::size_t most) {
  std::vector<std::size_t> sizes;
  for (std::size_t two = 2; two <= most; two *= 2)
    for (std::size_t three = two; three <= most; three *= 3)
      for (std::size_t five = three; five <= most; five *= 5) sizes.push_back(five);
  return sizes;
}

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

void DefaultBand(const TBeaconState& state, double& low, double& high, bool wspr) {
  std::vector<TToneMark> marks = ToneMarks(state);
  // The four WSPR tones lie 1.5 spacings either side of the audio frequency.
  if (wspr) {
    marks.push_back({0, state.WsprAudioHz - 1.5 * WsprToneSpacingHz, false});
    marks.push_back({0, state.WsprAudioHz + 1.5 * WsprToneSpacingHz, false});
  }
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

std::size_t PreviewFftSize(double binHz) {
  if (!(binHz > 0)) return TSpectrogram::FftSize;
  const double wanted = TSpectrogram::Rate / std::clamp(binHz, PreviewMinBinHz, PreviewMaxBinHz);
  std::size_t best = 2;
  for (std::size_t size : EvenSmoothSizes(static_cast<std::size_t>(2 * wanted) + 2))
    if (std::abs(static_cast<double>(size) - wanted) < std::abs(static_cast<double>(best) - wanted))
      best = size;
  return best;
}

TPreview MakePreview(const TBeaconState& state, std::string_view cwIdText,
                     const TPreviewOptions& options, IRealFft& fft, IPreviewProgress& progress) {
  assert(fft.Size() == PreviewFftSize(options.BinHz));
  TPreview preview;
  preview.CwIdText = std::string(cwIdText);
  preview.CycleLength = state.CycleLength;
  preview.Period = options.PeriodSeconds > 0 ? options.PeriodSeconds : state.CycleLength;
  preview.OriginUtcMs = options.OriginUtcMs;
  preview.Tones = ToneMarks(state);
  preview.SnrDb = options.SnrDb;
  preview.Seed = options.Seed;
  preview.FftPoints = fft.Size();

  // The element strings are built in a copy: the window's state stays as the last Create left
  // it.
  TBeaconState cycleState = state;
  TProgressGate gate(progress);
  TPreviewHost host(gate);
  const bool timetable = options.Transmissions.has_value();
  bool needsQrss = !timetable;
  bool needsWspr = false;
  if (timetable)
    for (const TPreviewTransmission& t : *options.Transmissions)
      (t.Wspr ? needsWspr : needsQrss) = true;
  if (!needsQrss) preview.Tones.clear();
  if (timetable) {
    preview.Transmissions.emplace();
    const double end = (options.FromMinutes + options.FrameMinutes) * 60;
    for (const TPreviewTransmission& t : *options.Transmissions)
      if (t.StartSeconds >= options.FromMinutes * 60 && t.StartSeconds < end)
        preview.Transmissions->push_back(t);
  }
  TPreparedCycle cycle;
  if (needsQrss) {
    cycle = PrepareCycle(cycleState, cwIdText, host, '.');
    preview.Pep = cycle.Pep;
    if (cycle.Refusal) {
      preview.Message = *cycle.Refusal;
      return preview;
    }
  }
  // Each of the station's WSPR messages, as the beacon plays them.
  std::vector<std::vector<std::int16_t>> wsprSounds;
  if (needsWspr) {
    std::string error;
    const auto station = WsprStationOf(state, error);
    if (!station) {
      preview.Message = error;
      return preview;
    }
    for (const TWsprSymbols& symbols : station->Messages.Symbols) {
      auto sound = SynthesizeWspr(symbols, station->Sound, error);
      if (!sound) {
        preview.Message = error;
        return preview;
      }
      wsprSounds.push_back(std::move(*sound));
    }
    // One WSPR tone is one full-level tone: 0 dB.
    preview.Pep = needsQrss ? std::max(preview.Pep, 0.0) : 0;
  }

  TSpectrogramFrame& frame = preview.Frame;
  frame.Begin = options.FromMinutes * 60;
  frame.Length = options.FrameMinutes > 0 ? options.FrameMinutes * 60 : state.CycleLength;
  DefaultBand(state, frame.Low, frame.High, needsWspr);
  if (options.Low) frame.Low = *options.Low;
  if (options.High) frame.High = *options.High;
  frame.Width = options.Width;
  frame.Height = options.Height;

  TSpectrogram spectrogram(frame, fft);
  TGatedProgress gated(gate);
  preview.Result = TPreviewResult::Stopped;
  if (!spectrogram.Allocate(gated)) return preview;
  const double rate = RateConstants(cycleState.SampleRate).R;
  TPreviewStream stream(rate, spectrogram, options.SnrDb, options.Seed, gate);
  TCycleSink sink(stream);
  host.Stream = &stream;
  host.Sink = &sink;

  if (timetable) {
    // Each transmission where the timetable puts it, silence between them.
    stream.WorkStart = static_cast<double>(stream.FirstInput());
    if (!options.Transmissions->empty())
      stream.WorkStart =
          std::min(stream.WorkStart, options.Transmissions->front().StartSeconds * rate);
    for (const TPreviewTransmission& t : *options.Transmissions) {
      const std::int64_t start = std::llround(t.StartSeconds * rate);
      if (!stream.Silence(start)) return preview;
      if (stream.Complete()) break;
      const std::vector<std::int16_t>* wspr =
          t.Wspr ? &wsprSounds[t.WsprMessage % wsprSounds.size()] : nullptr;
      const auto length = static_cast<std::int64_t>(wspr ? wspr->size() : cycle.SampleCount);
      if (start + length <= stream.Position) continue;
      sink.CycleStart = start;
      sink.Written = 0;
      if (wspr) {
        const std::span<const std::int16_t> all(*wspr);
        for (std::size_t at = 0; at < all.size(); at += ZeroBlock)
          if (!sink.Write(all.subspan(at, std::min(ZeroBlock, all.size() - at)))) break;
      } else if (SynthesizeCycle(cycleState, cycle, sink, host) == TSynthesisResult::Abandoned) {
        return preview;
      }
      if (gate.Stop() || !stream.Silence(start + length)) return preview;
    }
    if (!stream.Silence(stream.EndInput())) return preview;
  } else {
    // Playback starts the file again every period (the cycle, or the beacon's frame); the
    // samples of each cycle are the same. Cycles that end before the first needed sample are
    // skipped.
    const double period = preview.Period * rate;  // samples
    const auto samples = static_cast<std::int64_t>(cycle.SampleCount);
    auto cycleStart = [period](std::int64_t k) {
      return std::llround(static_cast<double>(k) * period);
    };
    std::int64_t k = std::max<std::int64_t>(
        0,
        static_cast<std::int64_t>(std::floor(static_cast<double>(stream.FirstInput()) / period)));
    stream.WorkStart =
        static_cast<double>(std::min<std::int64_t>(stream.FirstInput(), cycleStart(k)));

    for (; !stream.Complete(); ++k) {
      const std::int64_t start = cycleStart(k);
      if (!stream.Silence(start)) return preview;
      if (stream.Complete()) break;
      if (start + samples <= stream.Position) continue;
      sink.CycleStart = start;
      sink.Written = 0;
      if (SynthesizeCycle(cycleState, cycle, sink, host) == TSynthesisResult::Abandoned ||
          gate.Stop())
        return preview;
      if (!stream.Silence(start + samples)) return preview;
    }
  }
  std::optional<TSpectrogramPicture> picture = spectrogram.Finish(options.Range, gated);
  if (!picture) return preview;
  preview.Picture = std::move(*picture);
  preview.Result = TPreviewResult::Done;
  return preview;
}

}  // namespace varnel
