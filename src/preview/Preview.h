#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/PreviewProgress.h"
#include "preview/RealFft.h"
#include "preview/Spectrogram.h"
#include "settings/BeaconState.h"

namespace varnel {

// One transmission of a timetable, where it falls in the run.
struct TPreviewTransmission {
  double StartSeconds = 0;      // its first sample, from the run's origin (OriginUtcMs)
  bool Wspr = false;            // the station's WSPR instead of the QRSS cycle
  std::size_t WsprMessage = 0;  // which of the station's messages (a pair takes turns)
};

// What to show of the beacon's run.
struct TPreviewOptions {
  double FromMinutes = 0;    // where the frame starts, minutes from the first cycle's start
  double FrameMinutes = 10;  // the frame's length; 0 for one cycle's length
  // Seconds from one cycle's start to the next: 0 for the cycle's length, as Start repeats it;
  // a beacon's frame, when that is longer than the cycle.
  double PeriodSeconds = 0;
  // The first cycle's start on the UTC clock, in milliseconds since 1970-01-01 00:00 UTC: the
  // picture's times then read UTC. None: minutes from the first cycle's start.
  std::optional<std::int64_t> OriginUtcMs;
  // The band in audio Hz; without it, the enabled slots' tones with 10 Hz on either side.
  std::optional<double> Low;
  std::optional<double> High;
  // Noise: a full-level tone (a slot at 0 dB) this many dB above the noise's power in 2500 Hz,
  // so that a slot attenuated by A dB stands SnrDb - A above it. None: no noise.
  std::optional<double> SnrDb;
  std::uint64_t Seed = 1;
  int Width = 1000;  // pixels of the spectrogram: 0.6 s a column over 10 minutes
  int Height = 400;
  // The colours' levels, fixed as a grabber sets them; none: chosen from the picture.
  std::optional<TLevelRange> Range;
  double BinHz = 0;  // the transforms' bin width in Hz; 0: 6000 Hz / 16384 points
  // A timetable's transmissions in time order, when the beacon has a timetable: the run sends
  // these instead of the cycle every period (none in the frame: silence). The cycle is then
  // needed (and refused as Create refuses it) only when one of them is QRSS, the WSPR station
  // only when one is WSPR.
  std::optional<std::vector<TPreviewTransmission>> Transmissions;
};

// Frequencies and sizes that the preview takes.
inline constexpr double PreviewTopHz = 3000;   // half the preview's rate
inline constexpr int PreviewMaxPixels = 8000;  // in either direction
inline constexpr double PreviewMarginHz = 10;  // around the tones, for the default band
// A day of frame is already minutes of work; a year is as far as anyone plans a run. A frame
// shorter than a hundredth of a minute holds fewer samples than a picture has columns.
inline constexpr int PreviewMaxFrameMinutes = 1440;
inline constexpr double PreviewMinFrameMinutes = 0.01;
inline constexpr int PreviewMaxFromMinutes = 525600;
// Bin widths: from a 50 s window, longer than any grabber's, to the widest a keyed tone needs.
inline constexpr double PreviewMinBinHz = 0.02;
inline constexpr double PreviewMaxBinHz = 50;

// The transform's points for a bin width in Hz (0: TSpectrogram::FftSize): the even number
// nearest 6000 Hz / binHz that has no prime factor but 2, 3 and 5, which FFTW transforms
// fastest, so the bin is within a percent of the one asked for.
std::size_t PreviewFftSize(double binHz);

// A tone that a slot keys: the picture marks it with the slot's number.
struct TToneMark {
  int Slot = 1;
  double Frequency = 0;  // Hz
  bool Upper = false;    // the shifted tone of an FSK-CW or DFCW slot
};

enum class TPreviewResult {
  Refused,  // the beacon refuses the cycle: Message is the Create command's message
  Stopped,  // the progress said stop
  Done,
};

struct TPreview {
  TPreviewResult Result = TPreviewResult::Refused;
  std::string Message;
  TSpectrogramFrame Frame;  // the times, band and size shown
  TSpectrogramPicture Picture;
  std::vector<TToneMark> Tones;             // of the enabled slots, in slot order
  std::string CwIdText;                     // the identification, Latin-1
  double CycleLength = 0;                   // seconds of one cycle
  double Period = 0;                        // seconds from one cycle's start to the next
  std::optional<std::int64_t> OriginUtcMs;  // the first cycle's start on the UTC clock
  // With a timetable: its transmissions that start in the picture, instead of the cycles.
  std::optional<std::vector<TPreviewTransmission>> Transmissions;
  double Pep = 0;  // dB over one full-level tone, as the Create command shows it
  std::size_t FftPoints = TSpectrogram::FftSize;
  std::optional<double> SnrDb;
  std::uint64_t Seed = 1;
};

// The enabled slots' tones, with the upper tones of FSK-CW and DFCW slots.
std::vector<TToneMark> ToneMarks(const TBeaconState& state);

// The band the preview shows without a chosen one: the tones with PreviewMarginHz on either
// side, within 0 .. PreviewTopHz; with `wspr`, the WSPR tones too.
void DefaultBand(const TBeaconState& state, double& low, double& high, bool wspr = false);

// The beacon's run as a grabber would show it, made from the cycle's samples as the Create
// command would write them, streamed and never kept: the same checks refuse the same
// cycles; the cycle repeats every CycleLength seconds, as playback repeats it, so a frame
// longer than the cycle shows it again. Nothing in `state` changes and no file is written.
// The options are expected valid (a band within 0 .. PreviewTopHz, Low below High, a size of
// 1 .. PreviewMaxPixels, a frame start of 0 or more, a period of at least the cycle, a range
// whose floor is below its ceiling), and `fft` of PreviewFftSize(options.BinHz) points.
TPreview MakePreview(const TBeaconState& state, std::string_view cwIdText,
                     const TPreviewOptions& options, IRealFft& fft, IPreviewProgress& progress);

}  // namespace varnel
