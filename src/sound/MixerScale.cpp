/*
 * Maps a volume linearly between 0..65535 and an element's own range, in 64-bit whole numbers and
 * rounded to the nearest step; an empty or reversed range gives the lowest value.
 */
#include "sound/MixerScale.h"

#include <algorithm>

namespace varnel {

long VolumeToRaw(std::uint32_t volume, long min, long max) {
  if (max <= min) return min;
  const long long span = static_cast<long long>(max) - min;
  const long long v = std::min<std::uint32_t>(volume, 65535);
  // Adding 32767 rounds to nearest: on 0..100, volume 32768 gives 3309567 / 65535 = 50.
  return static_cast<long>(min + (v * span + 32767) / 65535);
}

std::uint32_t RawToVolume(long raw, long min, long max) {
  if (max <= min) return 0;
  const long long span = static_cast<long long>(max) - min;
  const long long r = std::clamp<long long>(raw, min, max) - min;
  return static_cast<std::uint32_t>((r * 65535 + span / 2) / span);
}

}  // namespace varnel
