#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// How loud a slot's tone is over one stretch of the QRSS section.
enum class TLevel : std::uint8_t { Off, Full, Rising, Falling };

// Which tone a slot sounds over one stretch: one of its two tones, or a glide between them.
enum class TPitch : std::uint8_t { Lower, Upper, GlideUp, GlideDown };

// A stretch of the QRSS section over which a slot's keying does not change, up to `End`.
// Samples are counted on the tone clock, from 0 at the first sample of the section.
struct TStretch {
  std::uint64_t End = 0;
  TLevel Level = TLevel::Off;
  TPitch Pitch = TPitch::Lower;
  std::uint64_t EdgeStart = 0;   // Rising, Falling: the sample that takes the edge's first value
  std::uint64_t GlideStart = 0;  // GlideUp, GlideDown: the glide's first sample
  // Lower, Upper: sample n of the stretch is sin(2 pi (f n + Offset) / R) at the stretch's
  // tone f. A glide's Offset is that of the tone it leaves. In Hz x samples, within [0, R).
  double Offset = 0;
};

// What a slot keys with, beyond its element string.
struct TSlotKeyingSetup {
  std::uint64_t SlotSamples;  // m: one character of the string
  std::uint64_t Edge;         // samples of a key edge and of a glide
  std::uint32_t Lower;        // Hz: "1" units
  std::uint32_t Upper;        // Hz: "2" units
  double R;                   // the exact sample rate
};

// How far a glide over `edge` samples has moved between its two tones after t samples
// (t = 0..edge), in units of the shift: the sum of the raised-cosine rise over its first t
// samples. Entry `edge` is (edge + 1) / 2 for an edge of one sample or more.
std::vector<double> GlideTravel(std::uint64_t edge);

// One slot's keying as stretches, from its element string at one character per slot ("0" no
// tone, "1" the lower tone, "2" the upper tone; beyond either end of the string, no tone).
//  - Every run of sounding characters is one key-down: it rises over its first Edge samples
//    and falls over its last Edge samples, however many slots that spans. A run too short for
//    both edges keeps its rise whole and its fall shortened, as an identification element
//    does.
//  - Within a run, each change between the two tones glides over Edge samples with the phase
//    running on, the glide lying inside the upper tone's units as a key edge lies inside its
//    key-down: up over the first Edge samples of an upper stretch, down over its last.
//    An upper stretch that begins or ends the run does not glide there.
//  - The tone of a run starts with the tone clock's phase (Offset 0), so a run of one tone,
//    as in CW and DFCW, is the plain tone of the clock throughout.
// `travel` is GlideTravel(setup.Edge). The last stretch is silent and never ends.
std::vector<TStretch> KeyingStretches(const std::string& bits, const TSlotKeyingSetup& setup,
                                      const std::vector<double>& travel);

}  // namespace varnel
