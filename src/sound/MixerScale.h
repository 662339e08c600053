#pragma once

#include <cstdint>

namespace varnel {

// A mixer volume of 0..65535 mapped linearly onto an element's own range [min, max] and back,
// to the nearest step. On a range of 65535 steps or fewer, reading a setting and writing the
// result back gives the same setting.
long VolumeToRaw(std::uint32_t volume, long min, long max);
std::uint32_t RawToVolume(long raw, long min, long max);

}  // namespace varnel
