#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/ReplacingFile.h"
#include "base/UnnamedFile.h"

namespace varnel {

// The four bytes of a 32-bit header number, least significant first.
void SplitLong(std::uint32_t value, std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2,
               std::uint8_t& b3);

// The 16-bit word a synthesised value becomes: truncated toward zero, low 16 bits. The level
// budget keeps every value within +-32000, far inside the range where the cast is defined.
// The most samples one wave file can hold: the RIFF chunk size, data bytes + 36, is 32 bits.
constexpr std::uint64_t MaxWaveSamples = (0xFFFFFFFFull - 36) / 2;

inline std::int16_t SampleWord(double value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(value)));
}

// Writes a 16-bit mono PCM wave file from front to back through a buffer. The bytes go to a
// new file beside the target that replaces it only on Commit (TReplacingFile), so a failed or
// abandoned write never leaves a partial file and never spoils the file that was there. After
// the first failure nothing more is written and ErrorText() names the file and the reason.
class TWavWriter {
 public:
  explicit TWavWriter(std::string path);
  // Writes into `file` from its start instead, which keeps no name: Commit only puts the
  // bytes there. The file outlives the writer.
  explicit TWavWriter(const TUnnamedFile& file);
  ~TWavWriter();  // discards an uncommitted file
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  bool Open();

  void WriteLongBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
  void WriteWordBytes(std::uint8_t lo, std::uint8_t hi);
  void WriteSample(double value);
  void WriteSamples(std::span<const std::int16_t> samples);

  // The 44-byte header for `sampleCount` samples at the rate whose code the header carries.
  // More samples than the format's 32-bit sizes can declare fail the writer (EFBIG).
  void WriteHeader(std::uint16_t sampleRateCode, std::uint64_t sampleCount);

  // Flushes, closes and moves the file into place. False on failure; the new file is gone.
  bool Commit();
  // Closes and removes the new file; the target stays as it was.
  void Discard();

  // Stops the writing as a failed write would, with `error` (an errno value) as the reason.
  void Fail(int error);

  bool Failed() const { return !Error.empty(); }
  const std::string& ErrorText() const { return Error; }
  // The failure happened when the file was closed (the data may have been written).
  bool CloseFailed() const { return CloseError; }

 private:
  void Append(const std::uint8_t* bytes, std::size_t count);
  bool Flush();

  std::string Named;  // the file as messages name it
  TReplacingFile File;
  const TUnnamedFile* Unnamed = nullptr;
  int Fd = -1;
  std::vector<std::uint8_t> Buffer;
  std::string Error;
  bool CloseError = false;
};

}  // namespace varnel
