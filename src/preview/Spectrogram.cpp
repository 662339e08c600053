/*
 * Turns a stream of samples into a picture of level over time and frequency. The constructor lays
 * out the transform times, the window and the bins of each pixel row; Allocate must then succeed
 * before the first Push. Push gathers samples in a ring and calls Column whenever a window is
 * complete, and Column merges the scaled powers into the pixels. Finish comes last, after all
 * transforms: it fills the columns no transform reached, turns powers into dB and settles the
 * colour range.
 */
#include "preview/Spectrogram.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

namespace varnel {

namespace {

constexpr double FullLevel = 8000;     // amplitude of one tone at 0 dB
constexpr double LargestRangeDb = 50;  // the floor is never further below the ceiling
constexpr double FloorQuantile = 0.1;  // of the pixels, below the floor when there is noise

}  // namespace

// Keeps a reference to `fft`, which must outlive this object and sets the window length by its
// size.
TSpectrogram::TSpectrogram(const TSpectrogramFrame& frame, IRealFft& fft)
    : Frame(frame), Fft(fft), N(fft.Size()) {
  assert(N >= 4 && N % 2 == 0);
  assert(frame.Width > 0 && frame.Height > 0 && frame.Length > 0 && frame.High > frame.Low);
  const auto points = static_cast<std::int64_t>(N);
  FrameStart = std::llround(frame.Begin * Rate);
  FrameSamples = std::max<std::int64_t>(1, std::llround(frame.Length * Rate));
  // At least one sample and at most LongestHop, so a pixel column may get several transforms or
  // none: 200 samples over 300 columns give a hop of 1 and 200 transforms.
  HopSamples = std::clamp<std::int64_t>(FrameSamples / frame.Width, 1, LongestHop);
  Columns = std::max<std::int64_t>(1, FrameSamples / HopSamples);
  // Each window is centred on the middle of its hop, so the stream starts about half a window
  // before the frame, possibly at a negative index.
  First = FrameStart + HopSamples / 2 - points / 2;
  End = FrameStart + (Columns - 1) * HopSamples + HopSamples / 2 + points / 2;
  Next = First;

  // A Hann window with period N, not N - 1: its values then sum to N / 2, which Column's reference
  // level relies on.
  Window.resize(N);
  for (std::size_t n = 0; n < N; ++n)
    Window[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                     static_cast<double>(N));
  Ring.assign(N, 0.0f);
  Input.resize(N);
  Power.resize(N / 2 + 1);

  const double binHz = BinHz();
  const double rowHz = (frame.High - frame.Low) / frame.Height;
  const std::size_t lastBin = N / 2;
  // Clamps before the conversion, since a negative double has no defined value as an unsigned
  // integer.
  auto bin = [lastBin](double k) {
    return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(lastBin)));
  };
  Rows.resize(static_cast<std::size_t>(frame.Height));
  for (int j = 0; j < frame.Height; ++j) {
    const double top = frame.High - j * rowHz;
    const double bottom = frame.High - (j + 1) * rowHz;
    TRowBins& row = Rows[static_cast<std::size_t>(j)];
    // Both edges round up, so neighbouring rows share no bin and skip none: with 2 Hz bins, a row
    // from 10 to 15 Hz takes bins 5, 6 and 7.
    row.FirstBin = bin(std::ceil(bottom / binHz));
    row.EndBin = bin(std::ceil(top / binHz));
    row.Above = 0;
    // A row between two bins is interpolated: with 1 Hz bins, 10.2 to 10.4 Hz gives bin 10 and
    // Above 0.3. Equal FirstBin and EndBin tell Column so, and the cap at lastBin - 1 lets it read
    // the bin above.
    if (row.EndBin <= row.FirstBin) {
      const double k = (top + bottom) / 2 / binHz;
      row.FirstBin = std::min(bin(std::floor(k)), lastBin - 1);
      row.EndBin = row.FirstBin;
      row.Above = std::clamp(k - static_cast<double>(row.FirstBin), 0.0, 1.0);
    }
  }
  Filled.assign(static_cast<std::size_t>(frame.Width), false);
}

// Grows the picture in pieces so that a stop is noticed in between. After false the pixels may be
// incomplete, and nothing may be pushed, because Column indexes the whole picture.
bool TSpectrogram::Allocate(IPreviewProgress& progress) {
  constexpr std::size_t Chunk = std::size_t{1} << 20;  // pixels: 4 MB
  const std::size_t count =
      static_cast<std::size_t>(Frame.Width) * static_cast<std::size_t>(Frame.Height);
  Pixels.reserve(count);
  while (Pixels.size() < count) {
    Pixels.resize(std::min(count, Pixels.size() + Chunk), 0.0f);
    if (!progress.Continue(0)) return false;
  }
  return true;
}

// The samples must follow one another without gaps, the very first being sample First. Blocks may
// have any length; one can complete several windows or none, and samples from End on are ignored.
void TSpectrogram::Push(std::span<const float> samples) {
  assert(!Pixels.empty());
  const auto points = static_cast<std::int64_t>(N);
  std::size_t at = 0;
  while (at < samples.size() && Next < End) {
    // Up to the sample that completes the next window.
    const std::int64_t columnEnd =
        FrameStart + NextColumn * HopSamples + HopSamples / 2 + points / 2;
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(columnEnd - Next, static_cast<std::int64_t>(samples.size() - at)));
    // The ring from sample Next's place on, wrapping at its end.
    auto index = static_cast<std::size_t>((Next % points + points) % points);
    for (std::size_t s = 0; s < count; ++s) {
      Ring[index] = samples[at + s];
      if (++index == N) index = 0;
    }
    Next += static_cast<std::int64_t>(count);
    at += count;
    // The ring now holds exactly the N samples of this window, so the transform must run before
    // the next sample overwrites the oldest.
    if (Next == columnEnd) {
      Column(columnEnd - points / 2);
      ++NextColumn;
    }
  }
}

void TSpectrogram::Column(std::int64_t centre) {
  const auto points = static_cast<std::int64_t>(N);
  const std::int64_t start = centre - points / 2;
  // The place of the oldest sample, also for a negative start: with N = 8 and start -3 it is 5, so
  // three samples come from the ring's end and five from its beginning.
  const auto offset = static_cast<std::size_t>((start % points + points) % points);
  // The window's samples are the ring from `offset` to its end, then from its start.
  const std::size_t tail = N - offset;
  for (std::size_t n = 0; n < tail; ++n) Input[n] = Ring[offset + n] * Window[n];
  for (std::size_t n = tail; n < N; ++n) Input[n] = Ring[n - tail] * Window[n];
  Fft.Power(Input, Power);

  // A full-level tone in the middle of a bin: amplitude x (sum of the window) / 2.
  const double reference = FullLevel * (static_cast<double>(N) / 2) / 2;
  const double scale = 1 / (reference * reference);
  // With 200 samples over 300 columns, centres 1 and 2 land in columns 1 and 3; Finish fills
  // column 2.
  const auto column = static_cast<std::size_t>((centre - FrameStart) * Frame.Width / FrameSamples);
  if (column >= Filled.size()) return;
  Filled[column] = true;
  const auto width = static_cast<std::size_t>(Frame.Width);
  for (std::size_t j = 0; j < Rows.size(); ++j) {
    const TRowBins& row = Rows[j];
    double value = 0;
    if (row.EndBin > row.FirstBin) {
      // The strongest bin, not the mean, so a narrow tone keeps its level however many bins the
      // row spans.
      for (std::size_t k = row.FirstBin; k < row.EndBin; ++k) value = std::max(value, Power[k]);
    } else {
      const double below = Power[row.FirstBin];
      const double above = Power[row.FirstBin + 1];
      // A geometric mean, which is linear in dB: powers 1 and 100 halfway apart give 10. Should
      // either be zero, the row gets zero.
      if (below > 0 && above > 0)
        value = std::pow(below, 1 - row.Above) * std::pow(above, row.Above);
    }
    float& pixel = Pixels[j * width + column];
    pixel = std::max(pixel, static_cast<float>(value * scale));
  }
}

// Gives nothing when the progress says stop. It moves the pixels out, so it can be used once.
std::optional<TSpectrogramPicture> TSpectrogram::Finish(const std::optional<TLevelRange>& fixed,
                                                        IPreviewProgress& progress,
                                                        double fraction) {
  assert(Complete());
  const auto width = static_cast<std::size_t>(Frame.Width);
  const auto height = static_cast<std::size_t>(Frame.Height);
  // A column that no transform reached (its time was shorter than a hop) shows its left
  // neighbour, or its right one at the left edge.
  for (std::size_t i = 0; i < width; ++i) {
    // Copied columns stay unmarked in Filled, so each search walks on to a column that a transform
    // wrote.
    if (Filled[i]) continue;
    std::size_t from = i;
    while (from > 0 && !Filled[from]) --from;
    if (!Filled[from]) {
      from = i;
      while (from + 1 < width && !Filled[from]) ++from;
    }
    if (!Filled[from]) continue;
    for (std::size_t j = 0; j < height; ++j) Pixels[j * width + i] = Pixels[j * width + from];
  }

  // The levels in place of the powers: a large picture is held once, not twice.
  TSpectrogramPicture picture;
  picture.Width = Frame.Width;
  picture.Height = Frame.Height;
  picture.Db = std::move(Pixels);
  Pixels = {};
  double ceiling = -std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < height; ++j) {
    if (!progress.Continue(fraction)) return std::nullopt;
    for (float& value : std::span<float>(picture.Db).subspan(j * width, width)) {
      // Zero power becomes minus infinity, which the ceiling's maximum passes over.
      value = value > 0 ? 10 * std::log10(value) : -std::numeric_limits<float>::infinity();
      ceiling = std::max(ceiling, static_cast<double>(value));
    }
  }
  if (fixed) {
    picture.Floor = fixed->Floor;
    picture.Ceiling = fixed->Ceiling;
    return picture;
  }
  // Complete silence has no level to start from, so it gets a fixed finite range.
  if (!std::isfinite(ceiling)) {
    picture.Ceiling = 0;
    picture.Floor = -LargestRangeDb;
    return picture;
  }

  // The floor from a histogram of 0.1 dB steps over the largest range.
  constexpr int Steps = static_cast<int>(LargestRangeDb * 10);
  std::vector<std::size_t> counts(Steps + 1, 0);
  std::size_t under = 0;
  for (std::size_t j = 0; j < height; ++j) {
    if (!progress.Continue(fraction)) return std::nullopt;
    for (float db : std::span<const float>(picture.Db).subspan(j * width, width)) {
      const double below = ceiling - db;
      // Also catches the minus infinity of silent pixels, which would have no place in the
      // histogram.
      if (!(below <= LargestRangeDb)) {
        ++under;
      } else {
        // Step 0 is the bottom of the range: a pixel 3.25 dB below the ceiling goes to 500 - 32 =
        // 468.
        ++counts[static_cast<std::size_t>(Steps - static_cast<int>(below * 10))];
      }
    }
  }
  const auto wanted =
      static_cast<std::size_t>(FloorQuantile * static_cast<double>(picture.Db.size()));
  double floor = ceiling - LargestRangeDb;
  std::size_t seen = under;
  // Climbs until a tenth of the pixels lie below. If that many are already under the range, the
  // floor stays at its lowest.
  for (int s = 0; s <= Steps && seen < wanted; ++s) {
    seen += counts[static_cast<std::size_t>(s)];
    floor = ceiling - LargestRangeDb + s / 10.0;
  }
  picture.Ceiling = ceiling;
  // Keeps at least 1 dB between the levels, even when nearly all pixels are equally strong.
  picture.Floor = std::min(floor, ceiling - 1);
  return picture;
}

}  // namespace varnel
