#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "morse/Morse.h"
#include "base/Rounding.h"
#include "synth/RateConstants.h"
#include "synth/SampleSynthesis.h"
#include "synth/SynthTestSupport.h"
#include "synth/WavWriter.h"

namespace varnel {
namespace {

using namespace test;
using std::numbers::pi;

// The cycle one sample at a time, the formula written out with a libm sin and cos per tone
// and sample, the clock as a double that grows by 1 / R per sample. Slow, and the measure of
// the real synthesis.
std::vector<std::int16_t> ReferenceSamples(const TBeaconState& state,
                                           const TSlotArray<double>& slotAmplitude) {
  const TRateConstants rate = RateConstants(state.SampleRate);
  const double R = rate.R;
  const int m = rate.SlotSamples, h = rate.SlotEdge, a = rate.CwEdge;
  auto rising = [](int j, int r) { return 1 - (std::cos(pi * j / r) + 1) / 2; };
  auto falling = [](int j, int r) { return (std::cos(pi * j / r) + 1) / 2; };
  std::vector<std::int16_t> out;
  double elapsed = 0;
  std::int32_t phaseCount = 0;

  const std::string& id = state.CwIdBits;
  if (id != "  ") {
    const auto E = static_cast<int>(RoundHalfEven(rate.CwElement / static_cast<double>(state.Wpm)));
    const double F = state.Qrss[1].Frequency;
    for (std::size_t p = 1; p + 1 < id.size(); ++p) {
      for (int s = 1; s <= E; ++s) {
        double value = 0;
        if (id[p] == '1') {
          value = 8000 * std::sin(2 * pi * F * phaseCount / R);
          if (s <= a && id[p - 1] == '0') value *= rising(s, a);
          if (s > E - a && id[p + 1] == '0') value *= falling(s - (E - a), a);
        }
        out.push_back(SampleWord(value));
        elapsed += 1 / R;
        ++phaseCount;
      }
    }
    for (int s = 0; s < 3 * m; ++s) {
      out.push_back(0);
      elapsed += 1 / R;
    }
  }

  const double T = state.CycleLength - 5.0;
  phaseCount = 0;
  for (std::size_t k = 1; elapsed < T; ++k) {
    for (int s = 1; s <= m; ++s) {
      double value = 0;
      for (int i = 1; i <= 8; ++i) {
        const std::string& bits = state.MessageBits[i];
        if (!state.Qrss[i].Enabled || bits.at(k - 1) != '1') continue;
        double c =
            8000 * slotAmplitude[i] * std::sin(2 * pi * state.Qrss[i].Frequency * phaseCount / R);
        if (s <= h && bits.at(k - 2) == '0') c *= rising(s, h);
        if (s > m - h && bits.at(k) == '0') c *= falling(s - (m - h), h);
        value += c;
      }
      if (elapsed < T) out.push_back(SampleWord(value));
      elapsed += 1 / R;
      ++phaseCount;
    }
  }
  return out;
}

std::string Bits(std::string_view text, std::uint16_t dotLength, std::uint16_t cycleLength) {
  std::string bits = "0";
  for (char c : text) bits += MorseCode(c, dotLength);
  bits.resize(cycleLength + 1u, '0');
  return bits;
}

std::string IdBits(std::string_view text) {
  std::string bits = " ";
  for (char c : text) bits += MorseCode(c, 1);
  return bits + " ";
}

struct TSlotSetup {
  int Slot;
  const char* Text;
  std::uint16_t DotLength, Frequency, Attenuation;
  std::uint16_t EdgeMs = 50;
};

struct TCycle {
  const char* Name;
  std::uint16_t SampleRate, Wpm, CycleLength;
  const char* CwId;
  std::vector<TSlotSetup> Slots;
};

TBeaconState Prepared(const TCycle& c, TSlotArray<double>& slotAmplitude) {
  TBeaconState state;
  SetDefaults(state);
  state.SampleRate = c.SampleRate;
  state.Wpm = c.Wpm;
  state.CycleLength = c.CycleLength;
  for (const TSlotSetup& s : c.Slots) {
    tQRSS& slot = state.Qrss[s.Slot];
    slot = {true, s.Text, s.DotLength, s.Frequency, s.Attenuation};
    slot.EdgeMs = s.EdgeMs;
  }
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    slotAmplitude[i] = std::pow(10.0, -static_cast<double>(slot.Attenuation) / 20);
    state.MessageBits[i] = Bits(slot.Text, slot.DotLength, c.CycleLength);
  }
  state.CwIdBits = IdBits(c.CwId);
  return state;
}

const TCycle GuardCycles[] = {
    {"11025 Hz, identification, slots of mixed dots and levels",
     11025,
     15,
     30,
     "TEST",
     {{1, "TEST", 1, 1001, 0},
      {2, "EEE", 2, 1500, 3},
      {4, "MO", 1, 2700, 10},
      {8, "5", 1, 300, 20}}},
    {"5512.5 Hz, 8 WPM, all eight slots near the budget",
     5512,
     8,
     25,
     "CQ",
     {{1, "TT", 1, 300, 7},
      {2, "MM", 1, 777, 7},
      {3, "OO", 1, 1000, 7},
      {4, "E T", 1, 1234, 7},
      {5, "0", 1, 2000, 7},
      {6, "II", 1, 2345, 7},
      {7, "S", 2, 2700, 7},
      {8, "H", 1, 2756, 7}}},
    {"22050 Hz, no identification, full budget, extreme tones",
     22050,
     25,
     15,
     "",
     {{1, "TT", 1, 1, 0}, {3, "MT", 1, 11024, 0}, {5, "T", 2, 441, 0}, {6, "ET", 1, 7777, 0}}},
};

TEST(SampleSynthesis, EverySampleWithinOneStepOfTheDirectFormula) {
  for (const TCycle& c : GuardCycles) {
    SCOPED_TRACE(c.Name);
    TSlotArray<double> amplitude;
    const TBeaconState state = Prepared(c, amplitude);
    const std::vector<std::int16_t> expected = ReferenceSamples(state, amplitude);
    TVectorSink sink;
    TRecordingHost host;
    ASSERT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::Completed);
    ASSERT_EQ(sink.Samples.size(), expected.size());
    EXPECT_EQ(SynthesisSampleCount(state), expected.size());
    std::size_t differing = 0;
    for (std::size_t n = 0; n < expected.size(); ++n) {
      const int difference = sink.Samples[n] - expected[n];
      ASSERT_LE(std::abs(difference), 1) << "sample " << n;  // tolerance: 1 LSB
      if (difference != 0) ++differing;
    }
    // Only values within a hair of a whole number may truncate the other way.
    EXPECT_LE(differing, expected.size() / 1000) << differing << " of " << expected.size();
  }
}

TEST(SampleSynthesis, IdentificationElementLengthsForEverySpeedAndRate) {
  struct {
    std::uint16_t Wpm;
    int At5512, At11025, At22050;
  } cases[] = {{8, 827, 1654, 3308}, {10, 662, 1323, 2646}, {12, 551, 1102, 2205},
               {15, 441, 882, 1764}, {20, 331, 662, 1323},  {25, 265, 529, 1058}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Wpm) + " WPM");
    EXPECT_EQ(CwElementSamples(RateConstants(5512), c.Wpm), c.At5512);
    EXPECT_EQ(CwElementSamples(RateConstants(11025), c.Wpm), c.At11025);
    EXPECT_EQ(CwElementSamples(RateConstants(22050), c.Wpm), c.At22050);
  }
}

double Rising(int j, int r) { return 1 - (std::cos(pi * j / r) + 1) / 2; }
double Falling(int j, int r) { return (std::cos(pi * j / r) + 1) / 2; }
double Tone(double amplitude, double frequency, std::int64_t phaseCount, double R) {
  return amplitude * std::sin(2 * pi * frequency * static_cast<double>(phaseCount) / R);
}

TEST(SampleSynthesis, IdentificationOfEAt15WpmAnd11025Hz) {
  TSlotArray<double> amplitude;
  const TBeaconState state = Prepared({"E", 11025, 15, 20, "E", {{1, "E", 1, 1001, 0}}}, amplitude);
  ASSERT_EQ(state.CwIdBits, " 1000 ");
  TVectorSink sink;
  TRecordingHost host;
  ASSERT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::Completed);
  const std::vector<std::int16_t>& s = sink.Samples;
  const int E = 882, a = 110, m = 11025, h = 550;
  const int qrssStart = 4 * E + 3 * m;
  ASSERT_EQ(qrssStart, 36603);
  ASSERT_GT(s.size(), qrssStart + 3u * m);

  // The tone element: full amplitude from its first sample, the last a samples falling to 0.
  for (int n = 0; n < E; ++n) {
    const double edge = n >= E - a ? Falling(n - (E - a) + 1, a) : 1;
    ASSERT_EQ(s[n], SampleWord(Tone(8000, 1001, n, 11025) * edge)) << "sample " << n;
  }
  EXPECT_GT(std::abs(s[1]), 1000) << "no rising edge on the first element";
  EXPECT_EQ(s[E - 1], 0);
  // Three silent elements and three slots of silence.
  for (int n = E; n < qrssStart; ++n) ASSERT_EQ(s[n], 0) << "sample " << n;
  // The QRSS section restarts the tone clock: its slot 1 is silent, slot 2 keys the "1" of "E"
  // with both edges, counted from a phase of m, not of 36603 + m.
  for (int n = qrssStart; n < qrssStart + m; ++n) ASSERT_EQ(s[n], 0) << "sample " << n;
  for (int j = 1; j <= m; ++j) {
    double edge = 1;
    if (j <= h) edge = Rising(j, h);
    if (j > m - h) edge = Falling(j - (m - h), h);
    ASSERT_EQ(s[qrssStart + m + j - 1], SampleWord(Tone(8000, 1001, m + j - 1, 11025) * edge))
        << "slot 2, " << j;
  }
  EXPECT_EQ(s[qrssStart + 2 * m - 1], 0) << "a single 1 ends at exactly 0";
  for (std::size_t n = qrssStart + 2 * m; n < s.size(); ++n) ASSERT_EQ(s[n], 0) << "sample " << n;

  // The section began at 3 + 4 x 882 / 11025 = 3.32 s of 15 s.
  ASSERT_FALSE(host.ProgressTexts.empty());
  EXPECT_EQ(host.ProgressTexts.front(), "creating file ... 22%");
}

// A key-down of one dot (three slots) with edges of every length a 3 s dot takes, the longer
// ones spanning slots: the rise starts with the run's first slot, the fall ends with its last,
// and a slot beside it at 50 ms keeps its own edges.
TEST(SampleSynthesis, KeyEdgesOfTheSlotsOwnLengthSpanSlots) {
  const struct {
    std::uint16_t SampleRate;
    std::uint16_t EdgeMs;
    int EdgeSamples;  // 5.5 x RateFactor per millisecond, halves to even
  } cases[] = {
      {5512, 50, 275},    {5512, 10, 55},       {5512, 1499, 8244}, {5512, 1501, 8256},
      {11025, 600, 6600}, {11025, 1500, 16500}, {22050, 333, 7326}, {22050, 1500, 33000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.SampleRate) + " Hz, " + std::to_string(c.EdgeMs) + " ms");
    const TRateConstants rate = RateConstants(c.SampleRate);
    ASSERT_EQ(SlotEdgeSamples(rate, c.EdgeMs), c.EdgeSamples);
    TSlotArray<double> amplitude;
    const TBeaconState state = Prepared(
        {"edge", c.SampleRate, 15, 20, "", {{2, "E", 3, 900, 0, c.EdgeMs}, {3, "T", 1, 1400, 6}}},
        amplitude);
    TVectorSink sink;
    TRecordingHost host;
    ASSERT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::Completed);
    const std::vector<std::int16_t>& s = sink.Samples;
    const int m = rate.SlotSamples, H = c.EdgeSamples, h = rate.SlotEdge;
    // E keys slots 2 to 4 of slot 2; T keys slots 2 to 4 of slot 3 at 50 ms.
    const int begin = m, end = 4 * m;
    for (int n = 0; n < 6 * m; ++n) {
      double e2 = 0, e3 = 0;
      if (n >= begin && n < end) {
        const int j = n - begin + 1, fromEnd = end - n;  // 1.. from the start, 1.. to the end
        e2 = j <= H ? Rising(j, H) : fromEnd <= H ? Falling(H - fromEnd + 1, H) : 1;
        e3 = j <= h ? Rising(j, h) : fromEnd <= h ? Falling(h - fromEnd + 1, h) : 1;
      }
      const double expected =
          Tone(8000, 900, n, rate.R) * e2 + Tone(8000 * amplitude[3], 1400, n, rate.R) * e3;
      ASSERT_NEAR(s[n], expected, 1.01) << "sample " << n;  // tolerance: the truncation
    }
    EXPECT_EQ(s[begin - 1], 0);
    EXPECT_EQ(s[end - 1], 0) << "both falls end at exactly 0";
  }
}

TEST(SampleSynthesis, TwoSlotsKeyedTogetherAddTheirTones) {
  TSlotArray<double> amplitude;
  const TBeaconState state =
      Prepared({"two", 5512, 15, 20, "", {{2, "T", 1, 700, 6}, {5, "T", 1, 1300, 0}}}, amplitude);
  TVectorSink sink;
  TRecordingHost host;
  ASSERT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::Completed);
  // "T" keys slots 2 to 4; slot 3 is steady for both tones, which share the tone clock.
  const int m = 5512;
  for (int n = 2 * m; n < 3 * m; n += 37) {
    const double sum =
        Tone(8000 * amplitude[2], 700, n, 5512.5) + Tone(8000 * amplitude[5], 1300, n, 5512.5);
    ASSERT_NEAR(sink.Samples[n], SampleWord(sum), 1) << "sample " << n;  // tolerance: 1 LSB
  }
  EXPECT_GT(*std::max_element(sink.Samples.begin(), sink.Samples.end()),
            8000 * (1 + amplitude[2]) - 500);
}

TEST(SampleSynthesis, Cycle180sAt5512HzWithoutIdentification) {
  TSlotArray<double> amplitude;
  const TBeaconState state =
      Prepared({"180 s", 5512, 15, 180, "", {{1, "E", 1, 800, 0}}}, amplitude);
  TVectorSink sink;
  TRecordingHost host;
  ASSERT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::Completed);
  // 176 slots begun; 175 whole ones and the 88 samples of the 176th that start before 175 s.
  EXPECT_EQ(host.ProgressTexts.size(), 176u);
  EXPECT_EQ(sink.Samples.size(), 175u * 5512 + 88);
  EXPECT_EQ(SynthesisSampleCount(state), sink.Samples.size());
  EXPECT_EQ(host.ProgressTexts.front(), "creating file ... 0%");
  EXPECT_EQ(host.ProgressTexts.back(), "creating file ... 100%");  // 174.98 of 175 s
  EXPECT_EQ(host.ProgressTexts[87], "creating file ... 50%");      // 87 slots = 86.99 s: 49.7
}

TEST(SampleSynthesis, IdentificationLongerThanTheCycleIsWrittenWholeWithoutQrss) {
  TSlotArray<double> amplitude;
  // 10 x "0" at 8 WPM: 220 units of 827 samples, 33 s, in a cycle of 20 s.
  const TBeaconState state =
      Prepared({"long id", 5512, 8, 20, "0000000000", {{1, "E", 1, 800, 0}}}, amplitude);
  TVectorSink sink;
  TRecordingHost host;
  ASSERT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::Completed);
  EXPECT_EQ(sink.Samples.size(), 220u * 827 + 3 * 5512);
  EXPECT_EQ(SynthesisSampleCount(state), sink.Samples.size());
  EXPECT_TRUE(host.ProgressTexts.empty());
}

TEST(SampleSynthesis, FailingSinkStopsTheSynthesis) {
  TSlotArray<double> amplitude;
  const TBeaconState state =
      Prepared({"stop", 22050, 15, 60, "TEST", {{1, "E", 1, 800, 0}}}, amplitude);
  TVectorSink sink;
  sink.FailFrom = 10000;
  TRecordingHost host;
  EXPECT_EQ(SynthesizeSamples(state, amplitude, sink, host), TSynthesisResult::SinkFailed);
  EXPECT_LT(sink.Samples.size(), 10000u + 4096);
}

}  // namespace
}  // namespace varnel
