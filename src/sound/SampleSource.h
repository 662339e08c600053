#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace varnel {

// The samples of one play as the sound device's placement reads them: 16-bit mono.
class ISampleSource {
 public:
  virtual ~ISampleSource() = default;
  // How many samples it holds, as its header said.
  virtual std::uint64_t Frames() const = 0;
  // The samples from `from` on into `into`; fewer than asked when it ends early or fails.
  virtual std::size_t Read(std::uint64_t from, std::span<std::int16_t> into) const = 0;
  // Its name in messages (the wave file's).
  virtual const std::string& Name() const = 0;
};

}  // namespace varnel
