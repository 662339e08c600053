#include "alsa/WaveSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace varnel {

namespace {

// The header is read from this many bytes at the file's start: the data chunk begins within.
constexpr std::size_t HeadBytes = 65536;

std::string SystemError(int err) { return std::strerror(err); }

// The format of the wave file behind `fd`, or the reason it cannot be played: the one place
// the player reads a header, on opening and on every look for a change.
std::optional<TWaveFormat> ReadFormat(int fd, std::string& reason) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    reason = SystemError(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> head(HeadBytes);
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got < 0) {
    reason = SystemError(errno);
    return std::nullopt;
  }
  head.resize(static_cast<std::size_t>(got));
  return ParseWaveHeader(head, static_cast<std::uint64_t>(info.st_size), reason);
}

}  // namespace

TWaveSource::~TWaveSource() {
  if (Fd >= 0) ::close(Fd);
}

std::shared_ptr<TWaveSource> OpenWave(const std::string& name, std::string& error) {
  auto source = std::make_shared<TWaveSource>();
  source->Name = name;
  source->Fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (source->Fd < 0) {
    error = "Cannot open wave file " + name + ": " + SystemError(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(source->Fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    error = "Cannot read wave file " + name + ": " +
            SystemError(S_ISDIR(info.st_mode) ? EISDIR : errno);
    return nullptr;
  }
  source->Device = info.st_dev;
  source->Inode = info.st_ino;
  std::string reason;
  const auto format = ReadFormat(source->Fd, reason);
  if (!format) {
    error = "Wave file " + name + ": " + reason;
    return nullptr;
  }
  source->Format = *format;
  return source;
}

std::string ChangeOf(const TWaveSource& source) {
  struct stat now {};
  if (::stat(source.Name.c_str(), &now) != 0) return "gone since it was opened";
  if (now.st_dev != source.Device || now.st_ino != source.Inode)
    return "replaced since it was opened";
  std::string reason;
  const auto format = ReadFormat(source.Fd, reason);
  if (!format) return "changed since it was opened (" + reason + ")";
  if (format->Frames < source.Format.Frames) return "cut short since it was opened";
  if (format->SampleRate != source.Format.SampleRate ||
      format->DataOffset != source.Format.DataOffset || format->Frames != source.Format.Frames)
    return "changed since it was opened";
  return {};
}

std::size_t ReadSamples(const TWaveSource& source, std::uint64_t from, std::int16_t* into,
                        std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(source.Fd, reinterpret_cast<char*>(into + done), (count - done) * 2,
                                static_cast<off_t>(source.Format.DataOffset + (from + done) * 2));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got) / 2;
  }
  // The file holds little-endian samples, as does every machine this runs on.
  return done;
}

}  // namespace varnel
