#pragma once

#include <cstdint>

namespace varnel {

// The preview's colours: a perceptual map after viridis, dark violet for quiet through blue and
// green to yellow for strong, its lightness rising steadily so that brighter always means
// stronger, also in grey. `level` runs from 0 (the floor) to 1 (the ceiling) and is clamped.
// Returns 0xRRGGBB.
std::uint32_t PreviewColour(double level);

// Where `db` stands between `floor` and `ceiling`, 0 to 1 (silence, -infinity, is 0).
double PreviewLevel(double db, double floor, double ceiling);

}  // namespace varnel
