#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "synth/CreateCommand.h"
#include "synth/RateConstants.h"
#include "synth/SynthTestSupport.h"

namespace varnel {
namespace {

using namespace test;

constexpr double R = 11025;
constexpr double Amplitude = 8000;  // slot 1 at 0 dB
constexpr double Frequency = 800;   // Hz

// The frequency of the samples [begin, end) from their upward zero crossings, each placed
// between its two samples by a straight line; 0 when there are fewer than two.
double ZeroCrossingFrequency(const std::vector<std::int16_t>& s, std::size_t begin,
                             std::size_t end) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t n = begin; n + 1 < end; ++n) {
    if (s[n] < 0 && s[n + 1] >= 0) {
      const double at = n + static_cast<double>(s[n]) / (s[n] - s[n + 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * R / (last - first);
}

struct TModeCase {
  const char* Name;
  TKeyingMode Mode;
  std::uint16_t Shift, DotLength, EdgeMs;
  // "AN" unit by unit and two units after: L the frequency, U frequency + shift, - silence.
  const char* Units;
};

// One slot keys "AN" at 800 Hz (A .-, N -.): in CW dots and dashes of 1 and 3 units; in FSK-CW
// the same timing with key-up units on the lower tone; in DFCW one unit per element.
const TModeCase ModeCases[] = {
    {"CW", TKeyingMode::Cw, 5, 1, 50, "L-LLL---LLL-L-----"},
    {"FSK-CW, 5 Hz, 50 ms", TKeyingMode::FskCw, 5, 1, 50, "ULUUULLLUUULULLL--"},
    {"FSK-CW, 10 Hz, 400 ms glides at a 2 s dot", TKeyingMode::FskCw, 10, 2, 400,
     "ULUUULLLUUULULLL--"},
    {"DFCW, 5 Hz, 50 ms", TKeyingMode::Dfcw, 5, 1, 50, "L-U---U-L-----"},
    {"DFCW, 7 Hz, 1000 ms edges at a 2 s dot", TKeyingMode::Dfcw, 7, 2, 1000, "L-U---U-L-----"},
};

std::vector<std::int16_t> Render(const TModeCase& c) {
  TBeaconState state;
  SetDefaults(state);
  state.SampleRate = 11025;
  state.CycleLength = 60;
  tQRSS& slot = state.Qrss[1];
  slot.Enabled = true;
  slot.Text = "AN";
  slot.Frequency = static_cast<std::uint16_t>(Frequency);
  slot.DotLength = c.DotLength;
  slot.Mode = c.Mode;
  slot.Shift = c.Shift;
  slot.EdgeMs = c.EdgeMs;
  TVectorSink sink;
  TRecordingHost host;
  const TCreateOutcome outcome = StreamCycle(state, "", sink, host);
  EXPECT_EQ(outcome.Result, TCreateResult::Done) << outcome.Message;
  return sink.Samples;
}

TEST(KeyingModeSynthesis, EachUnitSoundsItsToneAndNothingClicks) {
  for (const TModeCase& c : ModeCases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::int16_t> s = Render(c);
    const std::size_t m = 11025, unit = m * c.DotLength;
    const double upper = Frequency + c.Shift;
    // Unit u follows the leading silent slot; its middle 40 % lies clear of edges and glides.
    for (std::size_t u = 0; c.Units[u]; ++u) {
      SCOPED_TRACE("unit " + std::to_string(u));
      const std::size_t begin = m + u * unit + unit * 3 / 10, end = m + u * unit + unit * 7 / 10;
      ASSERT_LE(end, s.size());
      if (c.Units[u] == '-') {
        for (std::size_t n = begin; n < end; ++n) ASSERT_EQ(s[n], 0) << "sample " << n;
        continue;
      }
      const double expected = c.Units[u] == 'U' ? upper : Frequency;
      EXPECT_NEAR(ZeroCrossingFrequency(s, begin, end), expected, 0.05);  // tolerance: Hz
    }
    // No sample moves further than the highest tone moves between two samples at full level,
    // with one step of the truncation to spare.
    const double steepest =
        2 * Amplitude *
        std::sin(std::numbers::pi * (c.Mode == TKeyingMode::Cw ? Frequency : upper) / R);
    int step = 0;
    for (std::size_t n = 1; n < s.size(); ++n) step = std::max(step, std::abs(s[n] - s[n - 1]));
    EXPECT_LE(step, steepest + 1);
  }
}

// Across every change of tone, glides included, the tone keeps its amplitude and its phase runs
// on: the amplitude seen from three neighbouring samples stays that of the slot.
TEST(KeyingModeSynthesis, FskCwKeepsItsEnvelopeThroughTheGlides) {
  for (const TModeCase& c : ModeCases) {
    if (c.Mode != TKeyingMode::FskCw) continue;
    SCOPED_TRACE(c.Name);
    const std::vector<std::int16_t> s = Render(c);
    const std::size_t m = 11025, unit = m * c.DotLength;
    const std::size_t edge = SlotEdgeSamples(RateConstants(11025), c.EdgeMs);
    // The message sounds from its first unit through its 16th; the fades take an edge each.
    const std::size_t begin = m + edge, end = m + 16 * unit - edge;
    // A sin(w n + p): A^2 = x[n]^2 + ((x[n+1] - x[n-1]) / (2 sin w))^2, with w taken halfway
    // between the tones.
    const double w = 2 * std::numbers::pi * (Frequency + c.Shift / 2.0) / R;
    double lowest = 1e9, highest = 0;
    for (std::size_t n = begin; n < end; ++n) {
      const double slope = (s[n + 1] - s[n - 1]) / (2 * std::sin(w));
      const double envelope = std::sqrt(double(s[n]) * s[n] + slope * slope);
      lowest = std::min(lowest, envelope);
      highest = std::max(highest, envelope);
    }
    EXPECT_GT(lowest, Amplitude * 0.99);  // tolerance: w is off by half the shift at either tone
    EXPECT_LT(highest, Amplitude * 1.01);
    // The first change, up to down after the A's dot, glides over the edge's length: halfway
    // through it the tone is halfway between.
    const std::size_t middle = m + unit - edge / 2;
    EXPECT_NEAR(ZeroCrossingFrequency(s, middle - edge / 8, middle + edge / 8),
                Frequency + c.Shift / 2.0, c.Shift / 10.0);  // tolerance: a tenth of the shift
    // Silent before the message's first unit and after its last.
    for (std::size_t n = 0; n < m; ++n) ASSERT_EQ(s[n], 0) << "sample " << n;
    for (std::size_t n = m + 16 * unit; n < m + 18 * unit; ++n) ASSERT_EQ(s[n], 0) << n;
  }
}

}  // namespace
}  // namespace varnel
