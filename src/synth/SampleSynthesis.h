#pragma once

#include <cstdint>
#include <span>

#include "settings/BeaconState.h"
#include "synth/CreateCommand.h"

namespace varnel {

// Where the synthesised samples go, in time order, as 16-bit words.
class ISampleSink {
 public:
  virtual ~ISampleSink() = default;
  // False when the samples could not be written; the synthesis then stops.
  virtual bool Write(std::span<const std::int16_t> samples) = 0;
};

enum class TSynthesisResult { Completed, SinkFailed, Abandoned };

// How many samples SynthesizeSamples writes for the prepared state: the identification and
// its silence whole, then the QRSS section up to its first sample at CycleLength - 5 s or later.
std::uint64_t SynthesisSampleCount(const TBeaconState& state);

// Renders one beacon cycle from what the Create command prepared in `state` (CwIdBits,
// MessageBits of CycleLength + 1 characters, the slots' Enabled, Frequency and EdgeMs,
// SampleRate, Wpm, CycleLength) and the slots' amplitude factors: the identification on slot
// 1's tone, three slots of silence, then the enabled slots keyed together, each with key edges
// of its own length. Every sample is the one the
// textbook formula gives (each tone from a table of one period, the sum in slot order, then
// truncated), and time is counted in samples, so the result depends on nothing else.
// Calls host.Progress once per QRSS slot and host.KeepAlive every few milliseconds of work.
TSynthesisResult SynthesizeSamples(const TBeaconState& state,
                                   const TSlotArray<double>& slotAmplitude, ISampleSink& sink,
                                   ICreateHost& host);

// The cycle that PrepareCycle made ready in `state`, into `sink`; it may be run again for the
// next cycle of a run, which sounds the same.
inline TSynthesisResult SynthesizeCycle(const TBeaconState& state, const TPreparedCycle& cycle,
                                        ISampleSink& sink, ICreateHost& host) {
  return SynthesizeSamples(state, cycle.SlotAmplitude, sink, host);
}

}  // namespace varnel
