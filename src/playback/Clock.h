#pragma once

#include <cstdint>

namespace varnel {

// Local wall-clock date-time as days (whole part) and time of day (fraction), to the ms.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual double Now() const = 0;
  // The same moment as milliseconds since 1970-01-01 00:00 UTC: the time UTC frames count in.
  virtual std::int64_t UtcMs() const = 0;
};

}  // namespace varnel
