#include "synth/CreateCommand.h"

#include <cassert>
#include <charconv>
#include <cmath>

#include "morse/KeyingMode.h"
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

// A leading "0", then the slot's characters in its keying mode at one character per second
// ("1" the frequency, "2" the frequency + shift, "0" no tone). Building stops once
// the string holds `length` characters: a long message in a disabled slot at a long dot
// length would otherwise take megabytes only to be cut.
std::string MessageElements(const tQRSS& slot, std::size_t length) {
  std::string bits = "0";
  for (char c : slot.Text) {
    if (bits.size() >= length) break;
    bits += ModeMorseCode(c, slot.DotLength, slot.Mode);
  }
  return bits;
}

bool SendsIdentification(std::string_view cwIdText) {
  for (char c : cwIdText)
    if (!MorseCode(c, 1).empty()) return true;
  return false;
}

TCreateOutcome Refused(std::string message, double pep) {
  TCreateOutcome outcome;
  outcome.Result = TCreateResult::Refused;
  outcome.Message = std::move(message);
  outcome.Pep = pep;
  return outcome;
}

TCreateOutcome Done(const TPreparedCycle& cycle, char decimalSeparator) {
  TCreateOutcome outcome;
  outcome.Result = TCreateResult::Done;
  outcome.Pep = cycle.Pep;
  outcome.InfoText =
      "creating file ... done (PEP = " + PepText(cycle.LevelSum, decimalSeparator) + " dB)";
  return outcome;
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

std::optional<std::string> CheckCycle(const TBeaconState& state, std::string_view cwIdText) {
  bool anyEnabled = false;
  for (int i = 1; i <= 8; ++i) anyEnabled = anyEnabled || state.Qrss[i].Enabled;
  if (!anyEnabled) return "No message(s) !";

  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    if (slot.Enabled &&
        std::uint32_t{ModeMorseLength(slot.Text, slot.Mode)} * slot.DotLength > state.CycleLength)
      return "The length of one or more messages exceeds the cycle length !";
  }

  // The last 5 s of every cycle stay free for the restart; 9 s or less leaves nothing to send.
  if (state.CycleLength <= 9) return "The cycle length is too short !";

  // A tone of 0 Hz or at half the sample rate or above cannot be heard as keyed.
  const TRateConstants rate = RateConstants(state.SampleRate);
  const bool identification = SendsIdentification(cwIdText);
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    if ((slot.Enabled || (i == 1 && identification)) && !ValidToneFrequency(rate, slot.Frequency))
      return "Frequency of message " + std::to_string(i) + " is not valid !";
    // FSK-CW and DFCW key a second tone a shift above: it must fit below half the rate too.
    if (slot.Enabled && slot.Mode != TKeyingMode::Cw &&
        !ValidToneFrequency(rate, std::uint32_t{slot.Frequency} + slot.Shift))
      return "Frequency + shift of message " + std::to_string(i) + " is not valid !";
  }
  return std::nullopt;
}

std::optional<std::string> CheckIdentification(const TBeaconState& state,
                                               std::string_view cwIdText) {
  // The identification and its 3 s of silence come before the messages, which must be over 5 s
  // before the cycle ends: an identification that fills that time leaves no message sent, and
  // one longer than the cycle is cut at every start.
  const double seconds = static_cast<double>(MorseUnits(cwIdText)) * CwIdUnitSeconds(state.Wpm);
  if (SendsIdentification(cwIdText) && seconds + 3 >= static_cast<double>(state.CycleLength) - 5)
    return "The length of the identification exceeds the cycle length !";
  return std::nullopt;
}

TPreparedCycle PrepareCycle(TBeaconState& state, std::string_view cwIdText, ICreateHost& host,
                            char decimalSeparator) {
  TPreparedCycle cycle;
  if ((cycle.Refusal = CheckCycle(state, cwIdText))) return cycle;

  host.WritingBegins();

  const std::size_t bitsLength = std::size_t{state.CycleLength} + 1;
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    cycle.SlotAmplitude[i] = std::pow(10.0, -static_cast<double>(slot.Attenuation) / 20);
    if (slot.Enabled) cycle.LevelSum += cycle.SlotAmplitude[i];
    state.MessageBits[i] = MessageElements(slot, bitsLength);
  }
  cycle.Pep = Pep(cycle.LevelSum);
  if (cycle.LevelSum > 4) {
    cycle.Refusal =
        "PEP level (" + PepText(cycle.LevelSum, decimalSeparator) + "dB) exceeds soundcard limit !";
    return cycle;
  }

  state.CwIdBits = " ";
  for (char c : cwIdText) state.CwIdBits += MorseCode(c, 1);
  state.CwIdBits += " ";

  for (int i = 1; i <= 8; ++i) state.MessageBits[i].resize(bitsLength, '0');
  cycle.SampleCount = SynthesisSampleCount(state);
  return cycle;
}

namespace {

TCreateOutcome CreateWave(TBeaconState& state, std::string_view cwIdText, TWavWriter& writer,
                          ICreateHost& host, char decimalSeparator) {
  TCreateOutcome outcome;
  const TPreparedCycle cycle = PrepareCycle(state, cwIdText, host, decimalSeparator);
  if (cycle.Refusal) return Refused(*cycle.Refusal, cycle.Pep);

  // The RIFF sizes are 32 bits: a long identification at a high rate can pass them.
  if (cycle.SampleCount > MaxWaveSamples) return Refused("The wave file would be too large !", 0);

  TSynthesisResult synthesis = TSynthesisResult::SinkFailed;
  TWavSink sink(writer);
  if (writer.Open()) {
    writer.WriteHeader(RateConstants(state.SampleRate).Code, cycle.SampleCount);
    if (!writer.Failed()) synthesis = SynthesizeCycle(state, cycle, sink, host);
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
  assert(sink.Count == cycle.SampleCount);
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
  return Done(cycle, decimalSeparator);
}

}  // namespace

TCreateOutcome CreateWaveFile(TBeaconState& state, std::string_view cwIdText,
                              const std::string& wavePath, ICreateHost& host,
                              char decimalSeparator) {
  TWavWriter writer(wavePath);
  return CreateWave(state, cwIdText, writer, host, decimalSeparator);
}

TCreateOutcome CreateWaveFile(TBeaconState& state, std::string_view cwIdText,
                              const TUnnamedFile& file, ICreateHost& host, char decimalSeparator) {
  TWavWriter writer(file);
  return CreateWave(state, cwIdText, writer, host, decimalSeparator);
}

TCreateOutcome StreamCycle(TBeaconState& state, std::string_view cwIdText, ISampleSink& sink,
                           ICreateHost& host, char decimalSeparator) {
  const TPreparedCycle cycle = PrepareCycle(state, cwIdText, host, decimalSeparator);
  if (cycle.Refusal) return Refused(*cycle.Refusal, cycle.Pep);
  TCreateOutcome outcome;
  switch (SynthesizeCycle(state, cycle, sink, host)) {
    case TSynthesisResult::Completed:
      return Done(cycle, decimalSeparator);
    case TSynthesisResult::Abandoned:
      outcome.Result = TCreateResult::Abandoned;
      break;
    case TSynthesisResult::SinkFailed:
      outcome.Result = TCreateResult::WriteFailed;
      break;
  }
  return outcome;
}

}  // namespace varnel
