/*
 * Renders whole preview pictures from a beacon state and checks their pixels, levels and colours
 * against the keying that the state describes. Beacon builds a state from the defaults, and Make
 * sizes a transform for the options, runs MakePreview under a progress object that also checks the
 * fractions reported, and hands back the picture. The picture tests then read levels with At and
 * turn them into 0 to 1 with the picture's own Floor and Ceiling, so a change to either shifts
 * what counts as bright. Other tests go round Make, for refusals, stopping, transform sizes, noise
 * power and the default band.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fftw/FftwRealFft.h"
#include "preview/ColourMap.h"
#include "preview/NoiseSource.h"
#include "preview/Preview.h"
#include "synth/RateConstants.h"

namespace varnel {
namespace {

// Stands in for the caller who may cancel. Last and Calls live as long as the object, so one
// shared between several MakePreview calls goes on counting and comparing across them.
class TAlwaysOn : public IPreviewProgress {
 public:
  bool Continue(double fraction) override {
    // Last starts at 0, so the first fraction must not be negative and later ones must not fall
    // back.
    EXPECT_GE(fraction, Last);
    EXPECT_LE(fraction, 1.0);
    Last = fraction;
    ++Calls;
    // With StopAfter at 3, the first two calls return true and the third returns false. The
    // default of 2^30 lets a run finish.
    return Calls < StopAfter;
  }
  double Last = 0;
  int Calls = 0;
  int StopAfter = 1 << 30;
};

TBeaconState Beacon(std::uint16_t cycleLength, std::uint16_t sampleRate) {
  TBeaconState state;
  // The defaults come first, or they would overwrite the two fields set below. The tests also lean
  // on them for the slots' frequencies, such as 800 Hz in slot 1.
  SetDefaults(state);
  state.CycleLength = cycleLength;
  state.SampleRate = sampleRate;
  return state;
}

TPreview Make(const TBeaconState& state, const TPreviewOptions& options,
              std::string_view cwId = "") {
  // The transform must have the size that this bin width calls for, so both come from the same
  // options.
  TFftwRealFft fft(PreviewFftSize(options.BinHz));
  TAlwaysOn progress;
  TPreview preview = MakePreview(state, cwId, options, fft, progress);
  EXPECT_EQ(preview.Result, TPreviewResult::Done) << preview.Message;
  return preview;
}

// Bright is the upper half of the colours: within 25 dB of the ceiling when the range is 50.
bool Bright(const TSpectrogramPicture& p, int column, int row) {
  return PreviewLevel(p.At(column, row), p.Floor, p.Ceiling) > 0.5;
}

TEST(Preview, DotsAtTheirSecondsAndTheirToneSilenceDark) {
  // Slot 1 sends "EEE" at 10 s a dot on 800 Hz: keyed during seconds [1, 11), [41, 51) and
  // [81, 91) of every cycle (the leading "0" fills the first second); the rest is silence.
  struct {
    const char* Name;
    std::uint16_t CycleLength;
    std::uint16_t SampleRate;
    double From;
    double Minutes;  // 0: one cycle
    int Width;
  } cases[] = {
      {"a 3-minute cycle repeats through a 10-minute frame", 180, 11025, 0, 10, 300},
      {"a frame from the middle of a 10-minute cycle", 600, 22050, 1, 2, 60},
      {"one whole cycle at 5512.5 Hz", 120, 5512, 0, 0, 40},
      {"columns shorter than a hop", 180, 11025, 0.5, 1, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBeaconState state = Beacon(c.CycleLength, c.SampleRate);
    state.Qrss[1].Enabled = true;
    state.Qrss[1].Text = "EEE";
    state.Qrss[1].DotLength = 10;
    TPreviewOptions options;
    options.FromMinutes = c.From;
    options.FrameMinutes = c.Minutes;
    options.Low = 780;
    options.High = 820;
    options.Width = c.Width;
    options.Height = 40;  // 1 Hz a row
    const TPreview preview = Make(state, options);
    const TSpectrogramPicture& p = preview.Picture;
    ASSERT_EQ(p.Width, c.Width);
    ASSERT_EQ(p.Height, 40);

    // Dots are placed by the slot's true length, samples over rate, while cycles repeat by
    // CycleLength; the two need not agree to the last fraction at every sample rate.
    const double second = RateConstants(c.SampleRate).SlotSamples / RateConstants(c.SampleRate).R;
    const double begin = c.From * 60;
    const double length = c.Minutes > 0 ? c.Minutes * 60 : c.CycleLength;
    const double column = length / c.Width;
    auto keyedIn = [&](double from, double to) {  // does [from, to) meet a keyed second?
      // Starts a cycle early and ends a cycle late, so a span across a cycle's border meets the
      // dots on both sides. For [170, 190) of a 180 s cycle, k runs from -1 to 2.
      for (int k = static_cast<int>(std::floor(from / c.CycleLength)) - 1;
           k <= std::ceil(to / c.CycleLength); ++k)
        for (int dot : {1, 41, 81}) {
          const double on = k * c.CycleLength + dot * second;
          const double off = on + 10 * second;
          // Spans that merely touch do not meet: with one-second slots, [11, 12) misses the dot
          // [1, 11).
          if (on < to && off > from) return true;
        }
      return false;
    };
    // Row 20 runs from 800 down to 799 Hz, so the tone sits on its border with row 19. That is why
    // the checks below allow a row either side.
    const int toneRow = static_cast<int>((820 - 800) / 1.0);  // the row whose band holds 800 Hz
    int brightColumns = 0;
    for (int i = 0; i < p.Width; ++i) {
      const double from = begin + i * column;
      const double to = from + column;
      int brightest = 0;
      bool bright = false;
      for (int j = 0; j < p.Height; ++j) {
        if (p.At(i, j) > p.At(i, brightest)) brightest = j;
        bright = bright || Bright(p, i, j);
      }
      brightColumns += bright;
      if (bright) {
        EXPECT_LE(std::abs(brightest - toneRow), 1) << "column " << i;
        // The window reaches past its column, so a key edge in a neighbouring column may brighten
        // this one.
        EXPECT_TRUE(keyedIn(from - column, to + column)) << "column " << i << " is bright";
      }
      // Keyed throughout, as far as the window reaches (1.4 s either side): bright, and only
      // at the tone. Where a key edge falls under the window, it sees a short burst, which
      // spreads wider.
      bool throughout = true;
      // keyedIn tells only whether a span meets a dot, so the span is cut into 0.1 s pieces that
      // must each meet one. Column 2 of the first case covers [4, 6), reaches from 2.6 to 7.4 and
      // so lies inside the dot [1, 11).
      for (double t = from - 1.4; t < to + 1.4; t += 0.1)
        throughout = throughout && keyedIn(t, t + 0.1);
      if (throughout) {
        EXPECT_TRUE(bright) << "column " << i << " is keyed throughout";
        for (int j = 0; j < p.Height; ++j) {
          if (Bright(p, i, j)) {
            EXPECT_LE(std::abs(j - toneRow), 1) << "column " << i << " row " << j;
          }
        }
      }
      // Columns next to a dot are left out, since the window may catch its edge. On a 50 dB range,
      // 0.05 is 2.5 dB above the floor.
      if (!keyedIn(from - column, to + column)) {
        for (int j = 0; j < p.Height; ++j) {
          EXPECT_LT(PreviewLevel(p.At(i, j), p.Floor, p.Ceiling), 0.05)
              << "silence in column " << i << " row " << j;
        }
      }
    }
    EXPECT_GT(brightColumns, 0);
  }
}

TEST(Preview, TwoTonesTwoHertzApartStayTwoLinesUnlessTheBinsAreWider) {
  TBeaconState state = Beacon(180, 11025);
  for (int i : {1, 2}) {
    state.Qrss[i].Enabled = true;
    state.Qrss[i].Text = "T";
    state.Qrss[i].DotLength = 25;  // one dash, seconds 1 to 76
    state.Qrss[i].Attenuation = 0;
  }
  state.Qrss[2].Frequency = 802;
  struct {
    double BinHz;
    std::size_t Points;
    bool Apart;
  } cases[] = {{0, 16384, true}, {0.5, 12000, true}, {5, 1200, false}};
  // Bins are 6000 Hz over the points: about 0.37 Hz for 16384, 0.5 Hz for 12000 and 5 Hz for 1200,
  // the last wider than the 2 Hz between the tones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.BinHz);
    TPreviewOptions options;
    options.BinHz = c.BinHz;
    const TPreview preview = Make(state, options);
    EXPECT_EQ(preview.FftPoints, c.Points);
    const TSpectrogramPicture& p = preview.Picture;
    EXPECT_EQ(preview.Frame.Low, 790);
    EXPECT_EQ(preview.Frame.High, 812);
    // Rows count down from High: 801 Hz lies 11 of 22 Hz below 812, so it falls at half the
    // height.
    auto row = [&](double hz) {
      return static_cast<int>((preview.Frame.High - hz) / (preview.Frame.High - preview.Frame.Low) *
                              p.Height);
    };
    // Dividing by 600 counts on the default frame being ten minutes long; 30 s is well inside the
    // dash.
    const int column = p.Width * 30 / 600;  // 30 s in
    const double a = p.At(column, row(800));
    const double b = p.At(column, row(802));
    const double between = p.At(column, row(801));
    if (c.Apart) {
      EXPECT_GT(std::min(a, b), p.Ceiling - 3);
      EXPECT_LT(between, std::min(a, b) - 20) << "the lines run together";
    } else {
      EXPECT_GT(between, std::min(a, b) - 6) << "a 5 Hz bin holds both tones";
    }
  }
}

TEST(Preview, TransformSizesForABinWidth) {
  // The even size of factors 2, 3 and 5 nearest 6000 Hz / bin.
  const std::pair<double, std::size_t> cases[] = {{0, 16384},     {1, 6000}, {0.37, 16200},
                                                  {0.02, 300000}, {50, 120}, {0.7, 8640}};
  // For 0.37 Hz the quotient is about 16216, and 16200 = 2^3 * 3^4 * 5^2 is the nearest size
  // allowed. A width of 0 has no quotient and selects 16384.
  for (const auto& [binHz, points] : cases) EXPECT_EQ(PreviewFftSize(binHz), points) << binHz;
}

TEST(Preview, AFixedRangeGivesTheSameLevelTheSameColourInEveryPicture) {
  // Slot 1 sounds 10 dB down in both pictures; in the second, slot 2 at full level raises the
  // ceiling that the automatic colours follow.
  TBeaconState alone = Beacon(180, 11025);
  alone.Qrss[1].Enabled = true;
  alone.Qrss[1].Text = "T";
  alone.Qrss[1].DotLength = 25;
  alone.Qrss[1].Attenuation = 10;
  TBeaconState both = alone;
  both.Qrss[2].Enabled = true;
  both.Qrss[2].Text = "T";
  both.Qrss[2].DotLength = 25;
  both.Qrss[2].Frequency = 850;
  both.Qrss[2].Attenuation = 0;
  TPreviewOptions options;
  options.FrameMinutes = 3;
  options.Low = 780;
  options.High = 870;
  options.Width = 90;
  options.Height = 90;  // 1 Hz a row: 800 Hz in row 70
  auto colour = [](const TPreview& preview) {
    const TSpectrogramPicture& p = preview.Picture;
    return PreviewColour(PreviewLevel(p.At(15, 70), p.Floor, p.Ceiling));  // 30 s in
  };
  const TPreview autoAlone = Make(alone, options);
  const TPreview autoBoth = Make(both, options);
  // The measured level is the same in both pictures, so the colours can differ only through Floor
  // and Ceiling.
  EXPECT_NEAR(autoAlone.Picture.At(15, 70), autoBoth.Picture.At(15, 70), 0.01);
  EXPECT_NE(colour(autoAlone), colour(autoBoth)) << "the automatic colours follow the ceiling";

  // With both ends fixed, a level of -10 dB maps to 50 / 60, about 0.83, whatever else sounds.
  options.Range = TLevelRange{-60, 0};
  const TPreview fixedAlone = Make(alone, options);
  const TPreview fixedBoth = Make(both, options);
  EXPECT_EQ(fixedAlone.Picture.Floor, -60);
  EXPECT_EQ(fixedBoth.Picture.Ceiling, 0);
  EXPECT_EQ(colour(fixedAlone), colour(fixedBoth));
}

TEST(Preview, NoiseRepeatsWithItsSeed) {
  TBeaconState state = Beacon(180, 5512);
  state.Qrss[1].Enabled = true;
  state.Qrss[1].Text = "E";
  TPreviewOptions options;
  options.FrameMinutes = 3;
  options.Width = 120;
  options.Height = 60;
  options.SnrDb = 10;
  options.Seed = 7;
  const TPreview first = Make(state, options);
  const TPreview again = Make(state, options);
  options.Seed = 8;
  const TPreview other = Make(state, options);
  options.SnrDb.reset();
  const TPreview quiet = Make(state, options);
  // Compares every level exactly, so nothing random may enter except through the seed.
  EXPECT_EQ(first.Picture.Db, again.Picture.Db);
  EXPECT_NE(first.Picture.Db, other.Picture.Db);
  EXPECT_NE(first.Picture.Db, quiet.Picture.Db);
  // With noise the floor sits in the noise, not 50 dB under the ceiling.
  EXPECT_GT(first.Picture.Floor, first.Picture.Ceiling - 50);
  EXPECT_EQ(quiet.Picture.Floor, quiet.Picture.Ceiling - 50);
}

TEST(Preview, NoisePowerIsTheSnrBelowAFullLevelToneIn2500Hz) {
  // A full-level tone has the power 8000^2 / 2; at 6000 Hz the noise spreads over 3000 Hz,
  // of which 2500 Hz hold SnrDb less than that.
  for (double snr : {-10.0, 0.0, 20.0}) {
    SCOPED_TRACE(snr);
    TNoiseSource noise(3, TNoiseSource::SigmaFor(snr, 6000));
    // Over 2^20 independent Gaussian samples the measured power scatters by about 0.006 dB, which
    // leaves room under the 0.02 allowed below. The zeros make the sum noise alone.
    std::vector<float> samples(1 << 20, 0.0f);
    noise.AddTo(samples);
    double power = 0;
    for (float s : samples) power += static_cast<double>(s) * s;
    power /= static_cast<double>(samples.size());
    // At 0 dB the tone's power is 32,000,000; the noise must put as much into 2500 Hz, hence
    // 38,400,000 over the full 3000 Hz.
    const double in2500 = power * 2500 / 3000;
    EXPECT_NEAR(10 * std::log10(8000.0 * 8000.0 / 2 / in2500), snr, 0.02);
  }
}

TEST(Preview, RefusesWhatCreateRefusesAndLeavesTheStateAlone) {
  TBeaconState state = Beacon(180, 11025);
  TFftwRealFft fft(TSpectrogram::FftSize);
  TAlwaysOn progress;
  // A CW id alone does not count as a message while no slot is enabled.
  EXPECT_EQ(MakePreview(state, "TEST", {}, fft, progress).Message, "No message(s) !");
  for (int i = 1; i <= 5; ++i) {
    state.Qrss[i].Enabled = true;
    state.Qrss[i].Attenuation = 0;
  }
  // A marker that would change if MakePreview wrote its own encoding back into the caller's state.
  state.MessageBits[1] = "from the last Create";
  const TPreview loud = MakePreview(state, "", {}, fft, progress);
  EXPECT_EQ(loud.Result, TPreviewResult::Refused);
  // Five full-level tones in step add up to 20 * log10(5), or 14.0 dB, over one.
  EXPECT_EQ(loud.Message, "PEP level (14.0dB) exceeds soundcard limit !");
  EXPECT_EQ(state.MessageBits[1], "from the last Create");

  // Four tones get past the level check, so the run reaches the progress object and can be
  // stopped.
  state.Qrss[5].Enabled = false;
  progress.StopAfter = 3;
  EXPECT_EQ(MakePreview(state, "", {}, fft, progress).Result, TPreviewResult::Stopped);
}

TEST(Preview, DefaultBandCoversTheEnabledTonesAndTheUpperOnes) {
  TBeaconState state = Beacon(180, 11025);
  double low = 0, high = 0;
  DefaultBand(state, low, high);  // nothing enabled: around slot 1
  EXPECT_EQ(low, 790);
  EXPECT_EQ(high, 810);
  state.Qrss[3].Enabled = true;  // 820 Hz
  state.Qrss[6].Enabled = true;  // 850 Hz, DFCW 7 Hz up
  state.Qrss[6].Mode = TKeyingMode::Dfcw;
  state.Qrss[6].Shift = 7;
  DefaultBand(state, low, high);
  // Slot 3 at 820 Hz sets the lower end and slot 6's upper tone, 850 + 7 = 857 Hz, the higher one,
  // each with 10 Hz of margin.
  EXPECT_EQ(low, 810);
  EXPECT_EQ(high, 867);
  const std::vector<TToneMark> marks = ToneMarks(state);
  // Slot 3 gives one mark and the DFCW slot two, its upper tone last.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[2].Slot, 6);
  EXPECT_EQ(marks[2].Frequency, 857);
  EXPECT_TRUE(marks[2].Upper);
}

}  // namespace
}  // namespace varnel
