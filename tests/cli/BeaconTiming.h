#pragma once

// Where a beacon's cycles began on the sink, measured against reference tones that the player
// places before each frame start (see TReferenceTone): shared by the beacon's sound test and
// its timing bench.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/WaveHeader.h"
#include "support/SoundServer.h"

namespace varnel::test {

// Each frame start has a reference tone this far before it; more than a second before the
// cycle's tone one second in, so the two are not taken for one sound.
inline constexpr std::int64_t ReferenceMs = -700;

// Where the tone begins in the file `cli` makes of `settings` (its rise takes some
// milliseconds), in ms from the file's start; -1 when it cannot tell.
inline double FileOnsetMs(const std::string& cli, const std::filesystem::path& settings,
                          std::uint32_t rate) {
  const std::filesystem::path file = settings.string() + ".onset.wav";
  Shell("'" + cli + "' render --quiet --settings '" + settings.string() + "' --output '" +
        file.string() + "' > /dev/null 2>&1");
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(file);
  std::string reason;
  const auto format = ParseWaveHeader(bytes, bytes.size(), reason);
  if (!format) return -1;
  std::vector<std::int16_t> samples;
  for (std::uint64_t i = 0; i < format->Frames; ++i) {
    const std::size_t at = format->DataOffset + i * 2;
    samples.push_back(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
  }
  const std::vector<TSound> sounds = FindSounds(samples, rate);
  return sounds.size() == 1 ? Onset(samples, sounds[0], rate) * 1000 / rate : -1;
}

// The sounds of a recording, a sound broken by a dropout (a busy machine can starve the sound
// server) taken as one: pieces less than a second apart are joined.
inline std::vector<TSound> JoinedSounds(const std::vector<std::int16_t>& samples,
                                        std::uint32_t rate) {
  std::vector<TSound> sounds;
  for (const TSound& piece : FindSounds(samples, rate)) {
    if (!sounds.empty() && piece.Start - (sounds.back().Start + sounds.back().Length) < 1.0)
      sounds.back().Length = piece.Start + piece.Length - sounds.back().Start;
    else
      sounds.push_back(piece);
  }
  return sounds;
}

// How far after its frame start a cycle's tone began on the sink, in ms: `reference` is the
// reference tone before that frame start, `tone` the cycle's.
inline double LateMs(const std::vector<std::int16_t>& samples, const TSound& reference,
                     const TSound& tone, std::uint32_t rate, double fileOnsetMs) {
  return (Onset(samples, tone, rate) - Onset(samples, reference, rate)) * 1000 / rate -
         (fileOnsetMs - ReferenceMs);
}

// The start errors of the cycles as a beacon's log gives them ("cycle 2: start error +1.3 ms").
inline std::vector<double> LoggedStartErrors(const std::string& log) {
  std::vector<double> errors;
  for (std::size_t at = log.find(" cycle "); at != std::string::npos;
       at = log.find(" cycle ", at + 1)) {
    int cycle = 0;
    double error = 0;
    if (std::sscanf(log.c_str() + at, " cycle %d: start error %lf ms", &cycle, &error) == 2)
      errors.push_back(error);
  }
  return errors;
}

}  // namespace varnel::test
