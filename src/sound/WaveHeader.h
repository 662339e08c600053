#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varnel {

// Where the samples of a 16-bit mono PCM wave file lie and how fast they play.
struct TWaveFormat {
  std::uint32_t SampleRate = 0;  // Hz, the header's rate field
  std::uint64_t DataOffset = 0;  // bytes from the start of the file
  std::uint64_t Frames = 0;      // samples the data chunk declares and the file really holds
};

// Reads the RIFF chunks at the start of a wave file (`head`, the first bytes of a file of
// `fileSize` bytes). The data chunk must begin within `head`. Anything but 16-bit mono PCM is
// refused with a reason in `error`.
std::optional<TWaveFormat> ParseWaveHeader(std::span<const std::uint8_t> head,
                                           std::uint64_t fileSize, std::string& error);

}  // namespace varnel
