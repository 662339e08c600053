#include "synth/CreateCommand.h"

#include <cassert>
#include <charconv>
#include <cmath>

#include "morse/Morse.h"
#include "synth/RateConstants.h"
#include "synth/SampleSynthesis.h"
#include "synth/WavWriter.h"

namespace varnel {

namespace {

// Feeds the synthesis into the wave file and counts what went in.
class TWavSink : public ISampleSink {
 public:
  explicit TWavSink(TWavWriter& writer) : Writer(writer) {}
  bool Write(std::span<const std::int16_t> samples) override {
    Writer.WriteSamples(samples);
    Count += samples.size();
    return !Writer.Failed();
  }
  std::uint64_t Count = 0;

 private:
  TWavWriter& Writer;
};

double Pep(double levelSum) { return levelSum > 0 ? 20 * std::log10(levelSum) : -50; }

// A leading "0", then the slot's characters at one character per second. Building stops once
// the string holds `length` characters: a long message in a disabled slot at a long dot
// length would otherwise take megabytes only to be cut.
std::string MessageElements(const tQRSS& slot, std::size_t length) {
  std::string bits = "0";
  for (char c : slot.Text) {
    if (bits.size() >= length) break;
    bits += MorseCode(c, slot.DotLength);
  }
  return bits;
}

bool SendsIdentification(std::string_view cwIdText) {
  for (char c : cwIdText)
    if (!MorseCode(c, 1).empty()) return true;
  return false;
}

}  // namespace

std::string PepText(double levelSum, char decimalSeparator) {
  char buffer[32];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, Pep(levelSum), std::chars_format::fixed, 1);
  assert(error == std::errc());
  std::string text(buffer, end);
  if (const auto point = text.find('.'); point != std::string::npos) text[point] = decimalSeparator;
  return text;
}

TCreateOutcome CreateWaveFile(TBeaconState& state, std::string_view cwIdText,
                              const std::string& wavePath, ICreateHost& host,
                              char decimalSeparator) {
  TCreateOutcome outcome;
  auto refuse = [&outcome](std::string message) {
    outcome.Result = TCreateResult::Refused;
    outcome.Message = std::move(message);
    return outcome;
  };

  bool anyEnabled = false;
  for (int i = 1; i <= 8; ++i) anyEnabled = anyEnabled || state.Qrss[i].Enabled;
  if (!anyEnabled) return refuse("No message(s) !");

  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    if (slot.Enabled && std::uint32_t{MorseLength(slot.Text)} * slot.DotLength > state.CycleLength)
      return refuse("The length of one or more messages exceeds the cycle length !");
  }

  // The last 5 s of every cycle stay free for the restart; 9 s or less leaves nothing to send.
  if (state.CycleLength <= 9) return refuse("The cycle length is too short !");

  // A tone of 0 Hz or at half the sample rate or above cannot be heard as keyed.
  const TRateConstants rate = RateConstants(state.SampleRate);
  const bool identification = SendsIdentification(cwIdText);
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    if ((slot.Enabled || (i == 1 && identification)) && !ValidToneFrequency(rate, slot.Frequency))
      return refuse("Frequency of message " + std::to_string(i) + " is not valid !");
  }

  host.WritingBegins();

  const std::size_t bitsLength = std::size_t{state.CycleLength} + 1;
  TSlotArray<double> slotAmplitude;
  double levelSum = 0;
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    slotAmplitude[i] = std::pow(10.0, -static_cast<double>(slot.Attenuation) / 20);
    if (slot.Enabled) levelSum += slotAmplitude[i];
    state.MessageBits[i] = MessageElements(slot, bitsLength);
  }
  if (levelSum > 4) {
    outcome.Pep = Pep(levelSum);
    return refuse("PEP level (" + PepText(levelSum, decimalSeparator) +
                  "dB) exceeds soundcard limit !");
  }

  state.CwIdBits = " ";
  for (char c : cwIdText) state.CwIdBits += MorseCode(c, 1);
  state.CwIdBits += " ";

  for (int i = 1; i <= 8; ++i) state.MessageBits[i].resize(bitsLength, '0');

  TWavWriter writer(wavePath);
  TSynthesisResult synthesis = TSynthesisResult::SinkFailed;
  TWavSink sink(writer);
  const std::uint64_t sampleCount = SynthesisSampleCount(state);
  if (writer.Open()) {
    writer.WriteHeader(rate.Code, sampleCount);
    if (!writer.Failed()) synthesis = SynthesizeSamples(state, slotAmplitude, sink, host);
  }
  if (synthesis == TSynthesisResult::Abandoned) {
    writer.Discard();
    outcome.Result = TCreateResult::Abandoned;
    return outcome;
  }
  if (synthesis == TSynthesisResult::SinkFailed || writer.Failed()) {
    writer.Discard();
    outcome.Result = TCreateResult::WriteFailed;
    outcome.Message = writer.ErrorText();
    return outcome;
  }
  assert(sink.Count == sampleCount);
  if (!writer.Commit()) {
    if (writer.CloseFailed()) {
      outcome.Result = TCreateResult::CloseFailed;
      outcome.Message = "Error occured while creating wav file !";
      outcome.Reason = writer.ErrorText();
    } else {
      outcome.Result = TCreateResult::WriteFailed;
      outcome.Message = writer.ErrorText();
    }
    return outcome;
  }

  outcome.Result = TCreateResult::Done;
  outcome.Pep = Pep(levelSum);
  outcome.InfoText =
      "creating file ... done (PEP = " + PepText(levelSum, decimalSeparator) + " dB)";
  return outcome;
}

}  // namespace varnel
