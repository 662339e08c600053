/*
 * Tells whether a frequency lies in an amateur band and which band is nearest, from one fixed
 * table in hertz. Both answers rest on Gap, a distance that is zero from edge to edge, and a
 * separate helper turns a band into text.
 */
#include "keying/AmateurBands.h"

#include <algorithm>
#include <cstdio>

namespace varnel {

namespace {

// The ranges do not overlap, so at most one band has a gap of zero. NearestAmateurBand
// dereferences its result unchecked and relies on the table not being empty.
constexpr TAmateurBand Bands[] = {
    {"2200 m", 135'700, 137'800},        {"630 m", 472'000, 479'000},
    {"160 m", 1'800'000, 2'000'000},     {"80 m", 3'500'000, 4'000'000},
    {"60 m", 5'250'000, 5'450'000},      {"40 m", 7'000'000, 7'300'000},
    {"30 m", 10'100'000, 10'150'000},    {"20 m", 14'000'000, 14'350'000},
    {"17 m", 18'068'000, 18'168'000},    {"15 m", 21'000'000, 21'450'000},
    {"12 m", 24'890'000, 24'990'000},    {"10 m", 28'000'000, 29'700'000},
    {"6 m", 50'000'000, 54'000'000},     {"4 m", 70'000'000, 70'500'000},
    {"2 m", 144'000'000, 148'000'000},   {"1.25 m", 220'000'000, 225'000'000},
    {"70 cm", 420'000'000, 450'000'000},
};

std::int64_t Gap(const TAmateurBand& band, std::int64_t hz) {
  if (hz < band.LowHz) return band.LowHz - hz;
  if (hz > band.HighHz) return hz - band.HighHz;
  return 0;
}

// An edge in the unit given, without trailing zeros: "10.1", "144", "135.7".
std::string Edge(std::int64_t hz, double unitHz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(hz) / unitHz);
  std::string edge = text;
  // The four decimals guarantee a point where the stripping stops: "420.0000" becomes "420." and
  // then "420", keeping its own zero.
  edge.erase(edge.find_last_not_of('0') + 1);
  if (edge.back() == '.') edge.pop_back();
  return edge;
}

}  // namespace

std::span<const TAmateurBand> AmateurBands() { return Bands; }

bool InAmateurBand(std::int64_t hz) {
  return std::any_of(std::begin(Bands), std::end(Bands),
                     [hz](const TAmateurBand& band) { return Gap(band, hz) == 0; });
}

const TAmateurBand& NearestAmateurBand(std::int64_t hz) {
  // A tie goes to the earlier, lower band: 4,625,000 Hz is 625,000 from both 80 m and 60 m, and
  // gives 80 m.
  return *std::min_element(
      std::begin(Bands), std::end(Bands),
      [hz](const TAmateurBand& a, const TAmateurBand& b) { return Gap(a, hz) < Gap(b, hz); });
}

std::string AmateurBandText(const TAmateurBand& band) {
  const bool kilo = band.HighHz < 1'000'000;
  const double unit = kilo ? 1e3 : 1e6;
  return std::string(band.Name) + " (" + Edge(band.LowHz, unit) + " to " + Edge(band.HighHz, unit) +
         (kilo ? " kHz)" : " MHz)");
}

}  // namespace varnel
