/*
 * Walks the chunks that follow the 12-byte RIFF/WAVE head until the data chunk, whose place and
 * length become the result. The format chunk has to come first, since samples are accepted only
 * once their layout has been checked.
 */
#include "sound/WaveHeader.h"

#include <algorithm>
#include <cstring>

namespace varnel {

namespace {

// Little-endian: 44 AC 00 00 (hex) gives 44100. The top byte is made unsigned before its shift,
// which could otherwise reach an int's sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool IdIs(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

std::optional<TWaveFormat> ParseWaveHeader(std::span<const std::uint8_t> head,
                                           std::uint64_t fileSize, std::string& error) {
  if (head.size() < 12 || !IdIs(&head[0], "RIFF") || !IdIs(&head[8], "WAVE")) {
    error = "not a RIFF/WAVE file";
    return std::nullopt;
  }
  bool haveFormat = false;
  TWaveFormat format;
  std::uint64_t at = 12;
  while (at + 8 <= head.size()) {
    const std::uint8_t* chunk = &head[at];
    const std::uint32_t size = Le32(chunk + 4);
    if (IdIs(chunk, "fmt ")) {
      // The fields read below end 16 bytes after the chunk's own 8-byte header, so all of them
      // must lie within `head`.
      if (size < 16 || at + 8 + 16 > head.size()) break;
      const std::uint16_t tag = Le16(chunk + 8);
      const std::uint16_t channels = Le16(chunk + 10);
      const std::uint16_t bits = Le16(chunk + 22);
      format.SampleRate = Le32(chunk + 12);
      if (tag != 1 || channels != 1 || bits != 16) {
        error = "not 16-bit mono PCM (format " + std::to_string(tag) + ", " +
                std::to_string(channels) + " channels, " + std::to_string(bits) + " bits)";
        return std::nullopt;
      }
      if (format.SampleRate == 0) {
        error = "sample rate 0";
        return std::nullopt;
      }
      haveFormat = true;
    } else if (IdIs(chunk, "data")) {
      if (!haveFormat) break;
      format.DataOffset = at + 8;
      // A file cut short plays what it holds.
      const std::uint64_t present = fileSize > format.DataOffset ? fileSize - format.DataOffset : 0;
      // At offset 44 in a file of 844 bytes, a declared 1000 bytes give min(1000, 800) / 2 = 400
      // samples. An odd last byte is left out.
      format.Frames = std::min<std::uint64_t>(size, present) / 2;
      return format;
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even length
  }
  error = haveFormat ? "no data chunk" : "no format chunk";
  return std::nullopt;
}

}  // namespace varnel
