#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace varnel {

// Turns a stream at the synthesis rate (5512.5, 11025 or 22050 Hz) into a stream at the
// preview rate by a polyphase filter: the rates' exact ratio L / M, one low-pass prototype
// at L times the input rate (a windowed sinc, Kaiser window for 80 dB), split into L phases.
//
// The filter passes 0 .. 2700 Hz (the message editor's highest tone) within 0.01 dB and
// stops everything from (lower rate) - 2700 Hz on by 80 dB or more: 3300 Hz when it
// decimates, 2812.5 Hz when it interpolates from 5512.5 Hz. Whatever aliases or images it
// leaves therefore lands above 2700 Hz. Its delay is compensated: output n is the signal at
// exactly n / outputRate seconds when input i is the signal at i / inputRate seconds.
class TResampler {
 public:
  // Rates in Hz, each a whole number of half hertz.
  TResampler(double inputRate, double outputRate);

  // Takes the input samples `firstInput`, `firstInput` + 1, ... in order, and appends every
  // output that they complete. Inputs before the first one given count as silence: output n
  // is exact from the input position n x M / L - Taps() on.
  void Push(std::span<const float> input, std::vector<float>& output);
  // The index of the next output Push will append.
  std::int64_t NextOutput() const { return Next; }
  // Starts the stream at input `firstInput` with output `firstOutput` (default: the first
  // output that the inputs can reach). Drops all history.
  void Start(std::int64_t firstInput, std::int64_t firstOutput);

  int Interpolation() const { return L; }  // L
  int Decimation() const { return M; }     // M
  int Taps() const { return K; }           // input samples under the filter

 private:
  int L = 1;
  int M = 1;
  int K = 1;
  std::int64_t Centre = 0;  // the prototype's delay, in 1/L input samples
  // Phase p's taps in the order of the inputs they meet: Phases[p * K + j] multiplies input
  // i - K + 1 + j for an output whose position falls on input i at phase p.
  std::vector<float> Phases;
  std::vector<float> History;  // inputs from index Base on
  std::int64_t Base = 0;
  std::int64_t Next = 0;  // next output
};

}  // namespace varnel
