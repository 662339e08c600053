/*
 * Chooses one steady tone from the beacon's settings, turns it into 16-bit samples and can put
 * them in a wave file. TuneToneFor comes first: its result carries either a Refusal or the slot,
 * frequency and level that the other functions read without looking at Refusal. SynthesizeTuneTone
 * hands blocks to an ISampleSink and stops when one is refused; WriteTuneWave connects it to a
 * TWavWriter. TuneSampleCount serves both, so the header's length and the samples produced agree.
 */
#include "synth/TuneTone.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "morse/Morse.h"
#include "synth/CreateCommand.h"
#include "synth/RateConstants.h"
#include "synth/SampleSynthesis.h"
#include "synth/WavWriter.h"

namespace varnel {

namespace {

// The amplitude of one tone at 0 dB, as the cycle's synthesis has it.
constexpr double FullLevel = 8000;
// The level budget Create holds the cycle to: four tones at full level.
constexpr double MaxLevel = 4;
constexpr std::size_t BlockSamples = 4096;

// Text alone is not enough: at least one character must have a Morse code, or the identification
// counts as silent.
bool SendsIdentification(std::string_view cwIdText) {
  for (char c : cwIdText)
    if (!MorseCode(c, 1).empty()) return true;
  return false;
}

// Writes the samples into the wave file and says whether it still takes them.
class TWaveSink final : public ISampleSink {
 public:
  explicit TWaveSink(TWavWriter& writer) : Writer(writer) {}
  bool Write(std::span<const std::int16_t> samples) override {
    Writer.WriteSamples(samples);
    return !Writer.Failed();
  }

 private:
  // Borrowed, so the writer has to outlive the sink.
  TWavWriter& Writer;
};

}  // namespace

TTuneTone TuneToneFor(const TBeaconState& state, std::string_view cwIdText) {
  TTuneTone tone;
  double levelSum = 0;
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    if (!slot.Enabled) continue;
    if (tone.Slot == 0) {
      tone.Slot = i;
      tone.FrequencyHz = slot.Frequency;
    }
    // Decibels become an amplitude factor: slots at 0 and 6 dB add 1 + 0.501 = 1.501.
    levelSum += std::pow(10.0, -static_cast<double>(slot.Attenuation) / 20);
  }
  if (tone.Slot == 0) {
    tone.Refusal = "No message(s) !";
    return tone;
  }
  // From here on a refused tone keeps its Slot and FrequencyHz, but Level stays 0.
  if (!ValidToneFrequency(RateConstants(state.SampleRate), tone.FrequencyHz)) {
    tone.Refusal = "Frequency of message " + std::to_string(tone.Slot) + " is not valid !";
    return tone;
  }
  if (levelSum > MaxLevel) {
    tone.Refusal = "PEP level (" + PepText(levelSum, '.') + "dB) exceeds soundcard limit !";
    return tone;
  }
  // One slot at 6 dB gives 0.501, which an audible identification raises to 1.
  tone.Level = SendsIdentification(cwIdText) ? std::max(levelSum, 1.0) : levelSum;
  return tone;
}

std::string TuneToneText(const TTuneTone& tone) {
  return "message " + std::to_string(tone.Slot) + ", " + std::to_string(tone.FrequencyHz) +
         " Hz, peak " + PepText(tone.Level, '.') + " dB over one full-level tone";
}

std::uint64_t TuneSampleCount(std::uint16_t sampleRateCode, int seconds) {
  // A negative time counts as zero. At 5512.5 Hz one second rounds up to 5513 samples.
  return static_cast<std::uint64_t>(
      std::llround(RateConstants(sampleRateCode).R * std::max(seconds, 0)));
}

bool SynthesizeTuneTone(const TTuneTone& tone, std::uint16_t sampleRateCode, int seconds,
                        ISampleSink& sink) {
  const TRateConstants rate = RateConstants(sampleRateCode);
  const std::uint64_t count = TuneSampleCount(sampleRateCode, seconds);
  // Half the count is the limit, so the rise and the fall never overlap in a very short tone. With
  // an edge of 0 neither branch below runs, so nothing is divided by zero.
  const std::uint64_t edge =
      std::min<std::uint64_t>(SlotEdgeSamples(rate, DefaultEdgeMs), count / 2);
  const double amplitude = FullLevel * tone.Level;
  std::vector<std::int16_t> block(BlockSamples);
  for (std::uint64_t first = 0; first < count; first += BlockSamples) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(BlockSamples, count - first));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t k = first + i;
      // The edges' sample j (1..edge) as the key edges have it, mirrored at the end.
      const std::uint64_t fromEnd = count - 1 - k;
      double gain = 1;
      if (k < edge)
        gain = 1 - (std::cos(std::numbers::pi * static_cast<double>(k + 1) / edge) + 1) / 2;
      else if (fromEnd < edge)
        gain = 1 - (std::cos(std::numbers::pi * static_cast<double>(fromEnd + 1) / edge) + 1) / 2;
      // The sample index wraps every two seconds to keep the angle small and exact. Two seconds
      // hold a whole number of samples even at 5512.5 Hz (11025) and a whole number of cycles for
      // an integer frequency, so the wave has no jump there.
      const double angle = 2 * std::numbers::pi * tone.FrequencyHz *
                           static_cast<double>(k % static_cast<std::uint64_t>(rate.R * 2)) / rate.R;
      block[i] = SampleWord(amplitude * gain * std::sin(angle));
    }
    if (!sink.Write(std::span<const std::int16_t>(block.data(), n))) return false;
  }
  return true;
}

std::string TuneWavePath() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  // The process number keeps two running programs apart; later tunes of the same process use the
  // same path again.
  return (folder / ("varnel-tune-" + std::to_string(::getpid()) + ".wav")).string();
}

std::optional<std::string> WriteTuneWave(const TTuneTone& tone, std::uint16_t sampleRateCode,
                                         int seconds, const std::string& path) {
  TWavWriter writer(path);
  TWaveSink sink(writer);
  if (writer.Open()) {
    writer.WriteHeader(RateConstants(sampleRateCode).Code,
                       TuneSampleCount(sampleRateCode, seconds));
    if (!writer.Failed() && SynthesizeTuneTone(tone, sampleRateCode, seconds, sink) &&
        writer.Commit())
      return std::nullopt;
  }
  const std::string error = writer.ErrorText();
  writer.Discard();
  // The fallback text keeps a failure from being returned as an empty message.
  return error.empty() ? "cannot write " + path : error;
}

}  // namespace varnel
