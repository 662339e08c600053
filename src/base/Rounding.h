#pragma once

#include <cmath>
#include <cstdint>

namespace varnel {

// Nearest whole number, an exact half going to the even neighbour.
inline std::int64_t RoundHalfEven(double x) {
  double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return static_cast<std::int64_t>(r);
}

inline std::int64_t RoundHalfEven(long double x) {
  long double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5L) r = 2.0L * std::round(x / 2.0L);
  return static_cast<std::int64_t>(r);
}

}  // namespace varnel
