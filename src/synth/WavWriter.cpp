/*
 * Gathers header and sample bytes in a buffer and writes them to a descriptor, which belongs
 * either to a TReplacingFile or to a caller's unnamed file. The order is Open, WriteHeader,
 * samples, then Commit or Discard. Error is the shared state: once it is set, Append ignores
 * further bytes and Commit returns false, so callers may check just once at the end.
 */
#include "synth/WavWriter.h"

#include <unistd.h>

#include <bit>
#include <cerrno>

namespace varnel {

namespace {

constexpr std::size_t BufferBytes = 1 << 20;

}  // namespace

void SplitLong(std::uint32_t value, std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2,
               std::uint8_t& b3) {
  // 300 gives b0 = 44 and b1 = 1, with b2 and b3 zero.
  b3 = static_cast<std::uint8_t>(value / 16777216);
  value %= 16777216;
  b2 = static_cast<std::uint8_t>(value / 65536);
  value %= 65536;
  b1 = static_cast<std::uint8_t>(value / 256);
  b0 = static_cast<std::uint8_t>(value % 256);
}

// Named is declared before File, so it reads the path before the move empties it.
TWavWriter::TWavWriter(std::string path) : Named("\"" + path + "\""), File(std::move(path)) {}

// File is never opened in this mode; only Fail uses it, to get the reason's text.
TWavWriter::TWavWriter(const TUnnamedFile& file)
    : Named("the cycle (" + file.Where() + ")"), File(std::string()), Unnamed(&file) {}

TWavWriter::~TWavWriter() { Discard(); }

bool TWavWriter::Open() {
  if (Unnamed) {
    // Truncating does not move the file offset, so without the seek a reused file would start with
    // a gap.
    if (::ftruncate(Unnamed->Descriptor(), 0) != 0 ||
        ::lseek(Unnamed->Descriptor(), 0, SEEK_SET) != 0) {
      Fail(errno);
      return false;
    }
    Fd = Unnamed->Descriptor();
  } else if (!File.Open()) {
    Error = "Cannot write " + Named + ": " + File.Reason();
    return false;
  } else {
    Fd = File.Descriptor();
  }
  Buffer.reserve(BufferBytes);
  return true;
}

void TWavWriter::Fail(int error) {
  File.Fail(error);
  // The first failure's message stands; later ones do not replace it.
  if (Error.empty()) Error = "Cannot write " + Named + ": " + File.Reason();
}

bool TWavWriter::Flush() {
  std::size_t done = 0;
  while (done < Buffer.size()) {
    // A write may take only part of the bytes, so the loop goes on from `done`; an interrupted
    // call is simply repeated.
    const ssize_t n = ::write(Fd, Buffer.data() + done, Buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      Buffer.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  Buffer.clear();
  return true;
}

void TWavWriter::Append(const std::uint8_t* bytes, std::size_t count) {
  if (Failed() || Fd < 0) return;
  while (count > 0) {
    // Never zero here, because a full buffer is flushed at once. With 2 bytes of room, a 4-byte
    // number is split around the flush.
    const std::size_t room = BufferBytes - Buffer.size();
    const std::size_t part = count < room ? count : room;
    Buffer.insert(Buffer.end(), bytes, bytes + part);
    bytes += part;
    count -= part;
    if (Buffer.size() == BufferBytes && !Flush()) return;
  }
}

void TWavWriter::WriteLongBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                std::uint8_t b3) {
  const std::uint8_t bytes[] = {b0, b1, b2, b3};
  Append(bytes, 4);
}

void TWavWriter::WriteWordBytes(std::uint8_t lo, std::uint8_t hi) {
  const std::uint8_t bytes[] = {lo, hi};
  Append(bytes, 2);
}

void TWavWriter::WriteSample(double value) {
  const auto word = static_cast<std::uint16_t>(SampleWord(value));
  WriteWordBytes(static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8));
}

void TWavWriter::WriteSamples(std::span<const std::int16_t> samples) {
  // Wave samples are little-endian, so on such a machine the memory can be copied as it is.
  if constexpr (std::endian::native == std::endian::little) {
    Append(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes());
  } else {
    for (std::int16_t sample : samples) WriteSample(sample);
  }
}

void TWavWriter::WriteHeader(std::uint16_t sampleRateCode, std::uint64_t sampleCount) {
  // The sizes describe the samples that follow.
  if (sampleCount > MaxWaveSamples) {
    Fail(EFBIG);
    return;
  }
  // The limit above keeps both sizes in 32 bits: at most 4294967258 data bytes, and 36 more for
  // the RIFF size.
  const auto dataBytes = static_cast<std::uint32_t>(2 * sampleCount);
  std::uint8_t b0, b1, b2, b3;
  auto writeLong = [&](std::uint32_t value) {
    SplitLong(value, b0, b1, b2, b3);
    WriteLongBytes(b0, b1, b2, b3);
  };
  WriteLongBytes('R', 'I', 'F', 'F');
  writeLong(dataBytes + 36);
  WriteLongBytes('W', 'A', 'V', 'E');
  WriteLongBytes('f', 'm', 't', ' ');
  writeLong(16);
  WriteWordBytes(1, 0);  // PCM
  WriteWordBytes(1, 0);  // mono
  writeLong(sampleRateCode);
  writeLong(2u * sampleRateCode);
  WriteWordBytes(2, 0);   // bytes per sample frame
  WriteWordBytes(16, 0);  // bits per sample
  WriteLongBytes('d', 'a', 't', 'a');
  writeLong(dataBytes);
}

bool TWavWriter::Commit() {
  if (Fd < 0) {
    // A Commit without Open, or a second one, is a failure too.
    if (!Failed()) Fail(EBADF);
    return false;
  }
  if (!Failed()) Flush();
  Fd = -1;
  if (Unnamed) return !Failed();
  if (!File.Commit()) {
    // Must come before Error is set below, since Failed() reads Error and an earlier failure is
    // not a close failure.
    CloseError = !Failed() && File.CloseFailed();
    if (Error.empty()) Error = "Cannot write " + Named + ": " + File.Reason();
    return false;
  }
  return !Failed();
}

// Error is kept, so ErrorText() still answers afterwards.
void TWavWriter::Discard() {
  Fd = -1;
  if (!Unnamed) File.Discard();
  Buffer.clear();
}

}  // namespace varnel
