#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace varnel {

// The amateur allocations from 2200 m to 70 cm, each as wide as it is in any region (and 60 m
// and 4 m as wide as the countries that allocate them), so that a frequency outside all of
// them is outside every amateur band anywhere.
struct TAmateurBand {
  const char* Name;  // "30 m"
  std::int64_t LowHz;
  std::int64_t HighHz;
};

std::span<const TAmateurBand> AmateurBands();

// True when `hz` lies in a band.
bool InAmateurBand(std::int64_t hz);

// The band whose nearer edge lies closest to `hz`.
const TAmateurBand& NearestAmateurBand(std::int64_t hz);

// "2 m (144 to 148 MHz)", "630 m (472 to 479 kHz)".
std::string AmateurBandText(const TAmateurBand& band);

}  // namespace varnel
