#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "preview/PreviewProgress.h"
#include "preview/RealFft.h"

namespace varnel {

// The levels the colours run between, in dB of one full-level tone: the floor is the darkest,
// the ceiling the brightest.
struct TLevelRange {
  double Floor = -50;
  double Ceiling = 0;
};

// What a spectrogram shows: a stretch of time, a band of audio and the pixels for them.
struct TSpectrogramFrame {
  double Begin = 0;     // seconds from the start of the run's first cycle
  double Length = 600;  // seconds
  double Low = 790;     // Hz, the bottom edge of the bottom row
  double High = 810;    // Hz, the top edge of the top row
  int Width = 1000;     // pixel columns
  int Height = 400;     // pixel rows
};

// The picture as levels: Width x Height values in dB relative to one full-level tone (a
// tone of amplitude 8000 in the middle of a bin reads 0 dB), row by row from the top.
// Column i covers the time [Begin + i Length / Width, Begin + (i + 1) Length / Width), row j
// the band from High - (j + 1) (High - Low) / Height up to High - j (High - Low) / Height.
// Silence is -infinity. Floor and Ceiling are the levels the colours run between.
struct TSpectrogramPicture {
  int Width = 0;
  int Height = 0;
  std::vector<float> Db;
  double Floor = -50;
  double Ceiling = 0;
  float At(int column, int row) const {
    return Db[static_cast<std::size_t>(row) * static_cast<std::size_t>(Width) +
              static_cast<std::size_t>(column)];
  }
};

// A grabber's spectrogram of a stream at 6000 Hz: Hann-windowed transforms of the FFT's size
// (by default 16384 samples: 0.366 Hz a bin, 2.73 s a window), one every 0.6 s, or more often
// when a pixel column is shorter than that, so that every column has one. Each transform
// counts at the centre of its window. Where several transforms fall into one column, or
// several bins into one row, the strongest counts, so that no short dot and no narrow line is
// lost; a row narrower than a bin takes the level between its two nearest bins (interpolated
// in dB). Holds one window of samples and the picture's pixels, whatever the length of the
// stream.
class TSpectrogram {
 public:
  static constexpr double Rate = 6000;              // Hz
  static constexpr std::size_t FftSize = 16384;     // samples: the transform unless told
  static constexpr std::int64_t LongestHop = 3600;  // samples: 0.6 s

  // `fft` transforms an even number of samples and outlives the spectrogram.
  TSpectrogram(const TSpectrogramFrame& frame, IRealFft& fft);

  // The stream's samples that the picture needs: [FirstSample, EndSample), sample n being the
  // signal at n / Rate seconds. The first windows reach back before Begin, the last ones past
  // its end.
  std::int64_t FirstSample() const { return First; }
  std::int64_t EndSample() const { return End; }
  std::int64_t NextSample() const { return Next; }
  bool Complete() const { return Next >= End; }

  // Makes room for the picture's pixels a few megabytes at a time, asking `progress` between
  // them: on a busy machine the memory of a large picture takes seconds to come. False when
  // the progress said stop. Call once, before Push.
  bool Allocate(IPreviewProgress& progress);

  // The samples NextSample(), NextSample() + 1, ... in order; those past EndSample are
  // ignored.
  void Push(std::span<const float> samples);

  // The picture, with the colours' range `fixed`, or chosen from the picture: the ceiling is
  // its strongest level; the floor is the level that a tenth of its pixels stay below (the
  // noise, when there is noise), but never more than 50 dB below the ceiling. Call once, when
  // Complete. Asks `progress` (with `fraction`) between rows; none when it says stop.
  std::optional<TSpectrogramPicture> Finish(const std::optional<TLevelRange>& fixed,
                                            IPreviewProgress& progress, double fraction = 1);

  std::int64_t Hop() const { return HopSamples; }  // samples from one transform to the next
  std::size_t Points() const { return N; }         // samples in a transform
  double BinHz() const { return Rate / static_cast<double>(N); }

 private:
  void Column(std::int64_t centre);

  TSpectrogramFrame Frame;
  IRealFft& Fft;
  std::size_t N = FftSize;
  std::int64_t HopSamples = LongestHop;
  std::int64_t FrameStart = 0;    // sample of Frame.Begin
  std::int64_t FrameSamples = 0;  // samples in the frame
  std::int64_t Columns = 0;       // transforms
  std::int64_t First = 0;
  std::int64_t End = 0;
  std::int64_t Next = 0;
  std::int64_t NextColumn = 0;

  std::vector<double> Window;  // Hann, N values
  std::vector<float> Ring;     // the last N samples, sample n at n mod N
  std::vector<double> Input;
  std::vector<double> Power;
  // Each row's bins: [FirstBin, EndBin) when its band holds bin centres, otherwise the bin
  // below it and the weight of the bin above.
  struct TRowBins {
    std::size_t FirstBin;
    std::size_t EndBin;
    double Above;
  };
  std::vector<TRowBins> Rows;
  std::vector<float> Pixels;  // power, relative to a full-level tone
  std::vector<bool> Filled;   // pixel columns that some transform reached
};

}  // namespace varnel
