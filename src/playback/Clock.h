#pragma once

namespace varnel {

// Local wall-clock date-time as days (whole part) and time of day (fraction), to the ms.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual double Now() const = 0;
};

}  // namespace varnel
