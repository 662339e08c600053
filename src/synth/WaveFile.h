#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace varnel {

class TUnnamedFile;

// Writes `samples` as a 16-bit mono wave file at the rate of `sampleRateCode` (5512 for
// 5512.5 Hz, 11025, 22050) with the Create command's safety: the file appears whole at `path`
// or not at all, the file there before stays as it was on any failure, and a directory, FIFO
// or device in its place is left alone. Returns the failure naming the file and the system's
// error, or nothing.
std::optional<std::string> WriteWaveFile(const std::string& path, std::uint16_t sampleRateCode,
                                         std::span<const std::int16_t> samples);

// The same into `file` from its start, which keeps no name: nothing to replace, the bytes are
// the file's once written.
std::optional<std::string> WriteWaveFile(const TUnnamedFile& file, std::uint16_t sampleRateCode,
                                         std::span<const std::int16_t> samples);

// Fills the block it is given from the sound's next sample on and returns how many it wrote.
using TSampleSource = std::function<std::size_t(std::span<std::int16_t> block)>;

// The same for `sampleCount` samples asked of `source` a block at a time, so that a sound of
// half an hour is never held whole. A source that runs dry early fails the write (EIO).
std::optional<std::string> WriteWaveFile(const std::string& path, std::uint16_t sampleRateCode,
                                         std::uint64_t sampleCount, const TSampleSource& source);
std::optional<std::string> WriteWaveFile(const TUnnamedFile& file, std::uint16_t sampleRateCode,
                                         std::uint64_t sampleCount, const TSampleSource& source);

}  // namespace varnel
