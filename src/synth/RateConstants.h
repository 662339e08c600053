#pragma once

#include <cstdint>

namespace varnel {

// What one sample-rate code means for the wave header and the synthesis. Lengths in samples.
struct TRateConstants {
  std::uint16_t Code;  // as the header carries it: 5512, 11025 or 22050
  int RateFactor;      // 1, 2 or 4
  double R;            // exact rate in Hz: RateFactor x 5512.5
  int SlotSamples;     // m: one QRSS slot, a second (half a sample short at 5512.5 Hz)
  int SlotEdge;        // h: the QRSS key edge of 50 ms, 5.5 samples per ms x RateFactor
  int CwElement;       // C: C / Wpm is one identification element
  int CwEdge;          // a: an identification key edge, about 10 ms
};

// Any code other than 11025 and 22050 counts as 5512.
constexpr TRateConstants RateConstants(std::uint16_t sampleRateCode) {
  switch (sampleRateCode) {
    case 11025:
      return {11025, 2, 11025.0, 11025, 550, 13230, 110};
    case 22050:
      return {22050, 4, 22050.0, 22050, 1100, 26460, 220};
    default:
      return {5512, 1, 5512.5, 5512, 275, 6615, 55};
  }
}

// E: samples of one identification element at `wpm`, rounded half to even. wpm > 0.
int CwElementSamples(const TRateConstants& rate, std::uint16_t wpm);

// Samples of a QRSS key edge of `edgeMs` milliseconds, on the grid the 50 ms edge sets:
// 5.5 x RateFactor samples per millisecond (a 50 ms edge is h), rounded half to even where an
// odd count of milliseconds at 5512.5 Hz ends on half a sample.
int SlotEdgeSamples(const TRateConstants& rate, std::uint16_t edgeMs);

// Whether a tone of `frequency` Hz can be keyed at this rate: above 0 and below half the rate.
bool ValidToneFrequency(const TRateConstants& rate, std::uint32_t frequency);

}  // namespace varnel
