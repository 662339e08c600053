/*
 * Turns a slot's element string into stretches in time order, so that a renderer can walk them
 * forward with the tone clock. Each run of sounding characters is laid out twice, as rise, steady
 * and fall and as tones and glides, and the two lists are then cut against each other. The table
 * from GlideTravel must be built for the same edge beforehand, since its sums give the phase
 * offset that a glide hands to the tone after it.
 */
#include "synth/SlotKeying.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel {

namespace {

// fmod keeps the sign of its first argument, so a negative remainder needs R added: -25 at 11025
// becomes 11000.
double Wrapped(double offset, double R) {
  offset = std::fmod(offset, R);
  return offset < 0 ? offset + R : offset;
}

// The Offset of the tone a glide arrives at. Sample n of the glide (t = n - start) has the
// phase f_a n + offset + (f_b - f_a) travel[t]; from n = start + length on, the new tone
// f_b n + Offset must go on from there.
double OffsetAfterGlide(double offset, std::int64_t step, std::uint64_t start, std::uint64_t length,
                        const std::vector<double>& travel, double R) {
  const double whole =
      std::fmod(static_cast<double>(step * static_cast<std::int64_t>(start + length)), R);
  return Wrapped(offset - whole + static_cast<double>(step) * travel[length], R);
}

struct TPiece {
  std::uint64_t Begin, End;
  bool Upper;
};

}  // namespace

std::vector<double> GlideTravel(std::uint64_t edge) {
  std::vector<double> travel(edge + 1);
  long double sum = 0;
  for (std::uint64_t j = 1; j <= edge; ++j) {
    sum +=
        1 -
        (std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(edge)) + 1) / 2;
    // Entry 0 stays 0, which a change of tone without a glide reads. An edge of 2 gives 0, 0.5,
    // 1.5.
    travel[j] = static_cast<double>(sum);
  }
  return travel;
}

std::vector<TStretch> KeyingStretches(const std::string& bits, const TSlotKeyingSetup& setup,
                                      const std::vector<double>& travel) {
  const std::uint64_t m = setup.SlotSamples, edge = setup.Edge;
  const auto shift =
      static_cast<std::int64_t>(setup.Upper) - static_cast<std::int64_t>(setup.Lower);
  std::vector<TStretch> stretches;
  std::vector<TStretch> levels, pitches;
  std::vector<TPiece> pieces;
  for (std::size_t k = 0; k < bits.size();) {
    if (bits[k] == '0') {
      ++k;
      continue;
    }
    std::size_t last = k;
    while (last + 1 < bits.size() && bits[last + 1] != '0') ++last;
    const std::uint64_t begin = k * m, end = (last + 1) * m;

    levels.clear();
    const std::uint64_t riseEnd = begin + std::min(edge, end - begin);
    // The rise takes its room first: 1000 samples with an edge of 600 rise for 600 and fall for
    // 400.
    const std::uint64_t fallBegin = std::max(end - std::min(edge, end - begin), riseEnd);
    if (riseEnd > begin)
      levels.push_back({.End = riseEnd, .Level = TLevel::Rising, .EdgeStart = begin});
    if (fallBegin > riseEnd) levels.push_back({.End = fallBegin, .Level = TLevel::Full});
    if (end > fallBegin)
      levels.push_back({.End = end, .Level = TLevel::Falling, .EdgeStart = fallBegin});

    pieces.clear();
    for (std::size_t at = k; at <= last;) {
      std::size_t to = at;
      while (to + 1 <= last && bits[to + 1] == bits[at]) ++to;
      pieces.push_back({at * m, (to + 1) * m, bits[at] == '2'});
      at = to + 1;
    }
    pitches.clear();
    double offset = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const auto [b, e, upper] = pieces[p];
      if (!upper) {
        pitches.push_back({.End = e, .Pitch = TPitch::Lower, .Offset = offset});
        continue;
      }
      // The glide up takes its room before the glide down, which gets what is left of the upper
      // piece.
      const std::uint64_t up = p > 0 ? std::min(edge, e - b) : 0;
      const std::uint64_t downStart =
          p + 1 < pieces.size() ? std::max(e - std::min(edge, e - b), b + up) : e;
      // A change of tone moves the phase on even when there is no room to glide (no edge).
      if (p > 0) {
        if (up > 0)
          pitches.push_back(
              {.End = b + up, .Pitch = TPitch::GlideUp, .GlideStart = b, .Offset = offset});
        offset = OffsetAfterGlide(offset, shift, b, up, travel, setup.R);
      }
      if (downStart > b + up)
        pitches.push_back({.End = downStart, .Pitch = TPitch::Upper, .Offset = offset});
      if (p + 1 < pieces.size()) {
        if (e > downStart)
          pitches.push_back(
              {.End = e, .Pitch = TPitch::GlideDown, .GlideStart = downStart, .Offset = offset});
        offset = OffsetAfterGlide(offset, -shift, downStart, e - downStart, travel, setup.R);
      }
    }

    stretches.push_back({.End = begin});
    // Both lists end at the run's end, and each step cuts at the nearer boundary. For "12" with
    // 1000-sample slots and an edge of 100, levels end at 100, 1900, 2000 and pitches at 1000,
    // 1100, 2000, giving stretches that end at 100, 1000, 1100, 1900 and 2000.
    for (std::size_t i = 0, j = 0; i < levels.size() && j < pitches.size();) {
      TStretch stretch = pitches[j];
      stretch.End = std::min(levels[i].End, pitches[j].End);
      stretch.Level = levels[i].Level;
      stretch.EdgeStart = levels[i].EdgeStart;
      stretches.push_back(stretch);
      if (levels[i].End == stretch.End) ++i;
      if (pitches[j].End == stretch.End) ++j;
    }
    k = last + 1;
  }
  // This end lets a forward search by sample stop without a bounds check, even for an empty
  // string.
  stretches.push_back({.End = UINT64_MAX});
  return stretches;
}

}  // namespace varnel
