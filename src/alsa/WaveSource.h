#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/WaveHeader.h"

namespace varnel {

// An open wave file, shared by the player and the device thread that reads it: its format as
// its header gave it when opened, and what it was opened as, to tell a file changed since.
struct TWaveSource {
  int Fd = -1;
  TWaveFormat Format;
  std::string Name;
  dev_t Device = 0;
  ino_t Inode = 0;

  TWaveSource() = default;
  TWaveSource(const TWaveSource&) = delete;
  TWaveSource& operator=(const TWaveSource&) = delete;
  ~TWaveSource();
};

// The wave file `name` opened and its header read; none with the message in `error`.
std::shared_ptr<TWaveSource> OpenWave(const std::string& name, std::string& error);

// What happened to the file since it was opened ("gone since it was opened", ...), or nothing:
// the file under its name must still be the one opened, with the samples it had.
std::string ChangeOf(const TWaveSource& source);

// Samples of the file from `from`; fewer than asked when the file ends early or fails.
std::size_t ReadSamples(const TWaveSource& source, std::uint64_t from, std::int16_t* into,
                        std::size_t count);

}  // namespace varnel
