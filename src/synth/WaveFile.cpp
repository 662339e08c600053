#include "synth/WaveFile.h"

#include "synth/WavWriter.h"

namespace varnel {

namespace {

std::optional<std::string> Write(TWavWriter& writer, std::uint16_t sampleRateCode,
                                 std::span<const std::int16_t> samples) {
  if (writer.Open()) {
    writer.WriteHeader(sampleRateCode, samples.size());
    writer.WriteSamples(samples);
  }
  if (!writer.Failed() && writer.Commit()) return std::nullopt;
  writer.Discard();
  return writer.ErrorText();
}

}  // namespace

std::optional<std::string> WriteWaveFile(const std::string& path, std::uint16_t sampleRateCode,
                                         std::span<const std::int16_t> samples) {
  TWavWriter writer(path);
  return Write(writer, sampleRateCode, samples);
}

std::optional<std::string> WriteWaveFile(const TUnnamedFile& file, std::uint16_t sampleRateCode,
                                         std::span<const std::int16_t> samples) {
  TWavWriter writer(file);
  return Write(writer, sampleRateCode, samples);
}

}  // namespace varnel
