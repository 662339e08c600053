#pragma once

#include <cstdint>

namespace varnel {

// The synthesis clock: seconds as a double that grows by one fixed step per sample through
// repeated double addition, so its rounding errors decide which sample is the last of the
// file. Advance and StepsUntil give exactly the value and the count that the additions one by
// one would, in time proportional to the number of binary exponents crossed rather than to
// the number of steps.
class TElapsedTime {
 public:
  explicit TElapsedTime(double step) : Step(step) {}

  double Value() const { return Seconds; }

  // As `steps` additions of the step.
  void Advance(std::uint64_t steps);

  // How many more additions until Value() >= limit (0 when it already is).
  std::uint64_t StepsUntil(double limit) const;

 private:
  // While the value stays within one binary exponent, every addition rounds to the same
  // multiple of that exponent's spacing, so a run of additions is one multiplication.
  struct TRun {
    std::int64_t Start;      // current value in units of the spacing
    std::int64_t Increment;  // what each addition adds, in the same units
    std::int64_t Steps;      // additions that stay exact this way (0: take a single step)
    int Exponent;            // spacing = 2^Exponent
  };
  TRun Run() const;

  double Step;
  double Seconds = 0;
};

}  // namespace varnel
