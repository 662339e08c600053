#include "synth/WaveFile.h"

#include "synth/WavWriter.h"

namespace varnel {

std::optional<std::string> WriteWaveFile(const std::string& path, std::uint16_t sampleRateCode,
                                         std::span<const std::int16_t> samples) {
  TWavWriter writer(path);
  if (writer.Open()) {
    writer.WriteHeader(sampleRateCode, samples.size());
    writer.WriteSamples(samples);
  }
  if (!writer.Failed() && writer.Commit()) return std::nullopt;
  writer.Discard();
  return writer.ErrorText();
}

}  // namespace varnel
