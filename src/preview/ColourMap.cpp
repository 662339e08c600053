/*
 * Turns a decibel value into a level from 0 to 1, and a level into a colour interpolated between
 * neighbouring stops.
 */
#include "preview/ColourMap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace varnel {

namespace {

// Ten evenly spaced stops of viridis; between them the channels run linearly.
constexpr std::array<std::uint32_t, 10> Stops = {0x440154, 0x482878, 0x3E4A89, 0x31688E, 0x26828E,
                                                 0x1F9E89, 0x35B779, 0x6DCD59, 0xB4DE2C, 0xFDE725};

}  // namespace

std::uint32_t PreviewColour(double level) {
  // Written as a negation so that NaN also takes the first colour.
  if (!(level > 0)) return Stops.front();
  // Returning here also keeps Stops[i + 1] below inside the table.
  if (level >= 1) return Stops.back();
  // Level 0.5 gives 4.5: halfway between stops 4 and 5, so red 38 and 31 round to 35.
  const double at = level * (Stops.size() - 1);
  const auto i = static_cast<std::size_t>(at);
  const double t = at - static_cast<double>(i);
  std::uint32_t colour = 0;
  for (int shift : {16, 8, 0}) {
    const double a = (Stops[i] >> shift) & 0xFF;
    const double b = (Stops[i + 1] >> shift) & 0xFF;
    colour |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
  }
  return colour;
}

double PreviewLevel(double db, double floor, double ceiling) {
  if (!(db > floor)) return 0;
  return std::min(1.0, (db - floor) / (ceiling - floor));
}

}  // namespace varnel
