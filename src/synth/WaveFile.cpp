/*
 * Runs a TWavWriter through a whole file for samples held in memory or drawn from a source. The
 * public overloads differ only in the target they give the writer; the two Write helpers do the
 * work. Both open, write header and samples, and commit, or else discard and return the writer's
 * error.
 */
#include "synth/WaveFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "synth/WavWriter.h"

namespace varnel {

namespace {

std::optional<std::string> Write(TWavWriter& writer, std::uint16_t sampleRateCode,
                                 std::span<const std::int16_t> samples) {
  // A failed Open has already recorded its error, so the Failed() check below covers it as well.
  if (writer.Open()) {
    writer.WriteHeader(sampleRateCode, samples.size());
    writer.WriteSamples(samples);
  }
  if (!writer.Failed() && writer.Commit()) return std::nullopt;
  writer.Discard();
  return writer.ErrorText();
}

std::optional<std::string> Write(TWavWriter& writer, std::uint16_t sampleRateCode,
                                 std::uint64_t sampleCount, const TSampleSource& source) {
  if (writer.Open()) {
    writer.WriteHeader(sampleRateCode, sampleCount);
    std::vector<std::int16_t> block(65536);
    // 150000 samples are asked for as 65536, 65536 and 18928. A header or disk failure ends the
    // loop, so the source is not run for nothing.
    for (std::uint64_t left = sampleCount; left > 0 && !writer.Failed();) {
      const std::size_t asked =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      // The source may return fewer than asked, but must not return more: `got` is the length
      // written and is taken off the unsigned `left`.
      const std::size_t got = source(std::span(block.data(), asked));
      // The header already promises sampleCount samples, so a shorter file must not be committed.
      if (got == 0) {
        writer.Fail(EIO);
        break;
      }
      writer.WriteSamples(std::span(block.data(), got));
      left -= got;
    }
  }
  if (!writer.Failed() && writer.Commit()) return std::nullopt;
  writer.Discard();
  return writer.ErrorText();
}

}  // namespace

std::optional<std::string> WriteWaveFile(const std::string& path, std::uint16_t sampleRateCode,
                                         std::uint64_t sampleCount, const TSampleSource& source) {
  TWavWriter writer(path);
  return Write(writer, sampleRateCode, sampleCount, source);
}

std::optional<std::string> WriteWaveFile(const TUnnamedFile& file, std::uint16_t sampleRateCode,
                                         std::uint64_t sampleCount, const TSampleSource& source) {
  // The writer keeps a pointer to `file`, but is gone when this call returns.
  TWavWriter writer(file);
  return Write(writer, sampleRateCode, sampleCount, source);
}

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
