/*
 * Checks the tune tone from the choice of its slot and level to the finished wave file. Beacon
 * states with a few enabled slots go through TuneToneFor, whose level is compared with worked
 * values and with the peak that PrepareCycle computes for the same state. The synthesis is then
 * measured on captured samples for length, amplitude and frequency, and the wave file is read back
 * as bytes, including the case where it cannot be written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "SynthTestSupport.h"
#include "settings/SettingsFile.h"
#include "synth/TuneTone.h"

namespace varnel {
namespace {

struct TSlotSetting {
  int Slot;
  std::uint16_t Frequency;
  std::uint16_t Attenuation;
};

// Every listed slot gets the one-letter text "E", so that cases differ only in frequency and
// attenuation.
TBeaconState StateWith(std::initializer_list<TSlotSetting> slots) {
  TBeaconState state;
  SetDefaults(state);
  state.SampleRate = 11025;
  for (const TSlotSetting& s : slots) {
    state.Qrss[s.Slot].Enabled = true;
    state.Qrss[s.Slot].Text = "E";
    state.Qrss[s.Slot].Frequency = s.Frequency;
    state.Qrss[s.Slot].Attenuation = s.Attenuation;
  }
  return state;
}

TEST(TuneToneTest, TheToneIsTheFirstEnabledSlotAtTheCyclesLoudestMoment) {
  struct TCase {
    const char* Trace;
    std::initializer_list<TSlotSetting> Slots;
    const char* CwId;
    int Slot;
    std::uint16_t Frequency;
    double Level;
    const char* Refusal;
  };
  // Levels are linear, with 1 for one tone at 0 dB. Slots add up: 0 dB and 6 dB give 1 +
  // 10^(-6/20) = 1.501187. The identification does not add to them but sets a floor of 1, so a 20
  // dB slot gives 1 with it and 0.1 without. Five slots at 0 dB reach 20 log10(5) = 14.0 dB and
  // are refused.
  const TCase cases[] = {
      {"two slots add their crests", {{1, 800, 0}, {2, 810, 6}}, "PA0X", 1, 800, 1.501187, ""},
      {"a quiet slot under the identification at full level",
       {{3, 1200, 20}},
       "PA0X",
       3,
       1200,
       1,
       ""},
      {"a quiet slot without an identification", {{3, 1200, 20}}, "", 3, 1200, 0.1, ""},
      {"an identification of nothing Morse sends", {{3, 1200, 20}}, "#", 3, 1200, 0.1, ""},
      {"no slot", {}, "PA0X", 0, 0, 0, "No message(s) !"},
      {"a first slot that cannot sound",
       {{2, 0, 0}, {3, 800, 0}},
       "",
       2,
       0,
       0,
       "Frequency of message 2 is not valid !"},
      {"past the sound card's range",
       {{1, 800, 0}, {2, 810, 0}, {3, 820, 0}, {4, 830, 0}, {5, 840, 0}},
       "",
       1,
       800,
       0,
       "PEP level (14.0dB) exceeds soundcard limit !"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Trace);
    const TTuneTone tone = TuneToneFor(StateWith(c.Slots), c.CwId);
    // An accepted tone has no refusal, which value_or turns into the empty text of the table.
    EXPECT_EQ(tone.Refusal.value_or(""), c.Refusal);
    EXPECT_EQ(tone.Slot, c.Slot);
    EXPECT_EQ(tone.FrequencyHz, c.Frequency);
    EXPECT_NEAR(tone.Level, c.Level, 1e-6);
  }
}

// The tone stands where Create's "PEP" figure puts the cycle's peak.
TEST(TuneToneTest, TheLevelIsTheOneCreateReportsAsPep) {
  TBeaconState state = StateWith({{1, 800, 0}, {2, 810, 3}, {5, 830, 10}});
  state.CycleLength = 120;
  test::TRecordingHost host;
  const TPreparedCycle cycle = PrepareCycle(state, "PA0X", host);
  ASSERT_FALSE(cycle.Refusal);
  const TTuneTone tone = TuneToneFor(state, "PA0X");
  // Level is an amplitude ratio and Pep is in dB, hence the 20 log10. Here 1 + 0.708 + 0.316 =
  // 2.024, about 6.1 dB.
  EXPECT_NEAR(20 * std::log10(tone.Level), cycle.Pep, 1e-9);
  EXPECT_EQ(TuneToneText(tone), "message 1, 800 Hz, peak " + PepText(cycle.LevelSum, '.') +
                                    " dB over one full-level tone");
}

TEST(TuneToneTest, TheSamplesAreASteadyToneWithSoftEnds) {
  struct TCase {
    std::uint16_t Rate;
    double R;
    int Seconds;
  };
  // Rate 5512 stands for 5512.5 samples per second, so R is kept apart as a double for the length
  // and frequency checks.
  for (const TCase& c : {TCase{5512, 5512.5, 3}, TCase{11025, 11025, 2}, TCase{22050, 22050, 1}}) {
    SCOPED_TRACE(c.Rate);
    TTuneTone tone;
    tone.Slot = 1;
    tone.FrequencyHz = 1000;
    tone.Level = 1.5;
    test::TVectorSink sink;
    ASSERT_TRUE(SynthesizeTuneTone(tone, c.Rate, c.Seconds, sink));
    const std::vector<std::int16_t>& s = sink.Samples;
    ASSERT_EQ(s.size(), TuneSampleCount(c.Rate, c.Seconds));
    // Half a sample rounds up: 5512.5 x 3 = 16537.5 gives 16538.
    EXPECT_EQ(s.size(), static_cast<std::size_t>(std::llround(c.R * c.Seconds)));
    // 50 ms edges: nothing near full at either end, the full amplitude between them.
    const std::size_t edge = static_cast<std::size_t>(0.05 * c.R);
    EXPECT_LE(std::abs(s.front()), 20);
    EXPECT_LE(std::abs(s.back()), 20);
    int peak = 0;
    int risingCrossings = 0;
    // Both edges are left out, as their fading would blur the peak and the count. Starting at
    // edge, which is at least 275 here, also keeps s[i - 1] in range.
    for (std::size_t i = edge; i + edge < s.size(); ++i) {
      peak = std::max(peak, std::abs(int{s[i]}));
      if (s[i - 1] < 0 && s[i] >= 0) ++risingCrossings;
    }
    // Truncated samples of a 12000 crest; a sample falls within 0.2 % of it at these rates.
    EXPECT_GE(peak, 11975);
    EXPECT_LE(peak, 12000);
    const double seconds = static_cast<double>(s.size() - 2 * edge) / c.R;
    // The count can be off by one crossing at the window's ends. In the shortest window, about 0.9
    // s, that is 1.1 Hz, which the tolerance still admits.
    EXPECT_NEAR(risingCrossings / seconds, 1000, 1.5);  // Hz
  }
}

TEST(TuneToneTest, TheWaveFileIsWholeOrNamesItsFailure) {
  test::TTempDir dir;
  TTuneTone tone = TuneToneFor(StateWith({{1, 800, 0}}), "");
  const std::string path = (dir / "tune.wav").string();
  ASSERT_EQ(WriteTuneWave(tone, 11025, 2, path), std::nullopt);
  const std::string bytes = test::ReadBytes(path);
  // Two seconds at 11025 Hz are 22050 samples of two bytes each, after the 44-byte header.
  ASSERT_EQ(bytes.size(), 44u + 2 * 22050);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The header's sample rate starts at byte 24, low byte first. Its lower two bytes are enough for
  // 11025.
  EXPECT_EQ(static_cast<unsigned char>(bytes[24]) | static_cast<unsigned char>(bytes[25]) << 8,
            11025);

  // The directory "missing" is never created, so the file cannot be opened there.
  const std::string nowhere = (dir / "missing" / "tune.wav").string();
  const auto failure = WriteTuneWave(tone, 11025, 2, nowhere);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find(nowhere), std::string::npos) << *failure;
  // The failed write must leave nothing behind, neither a partial file nor the missing directory.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tune.wav"});
}

}  // namespace
}  // namespace varnel
