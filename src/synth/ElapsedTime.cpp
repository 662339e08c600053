#include "synth/ElapsedTime.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace varnel {

namespace {

constexpr std::int64_t Significand = std::int64_t{1}
                                     << 53;  // values of one exponent: [2^52, 2^53) units

}  // namespace

TElapsedTime::TRun TElapsedTime::Run() const {
  TRun run{0, 0, 0, 0};
  if (!(Seconds > 0) || !std::isnormal(Seconds)) return run;
  // Seconds lies in [2^e, 2^(e+1)); doubles there are the multiples of 2^(e-52).
  const int e = std::ilogb(Seconds);
  run.Exponent = e - 52;
  const double stepUnits = std::ldexp(Step, -run.Exponent);  // exact: a power-of-two scaling
  if (stepUnits >= static_cast<double>(Significand)) return run;
  const double whole = std::floor(stepUnits);
  const double fraction = stepUnits - whole;
  // A step that falls exactly halfway between two spacings rounds by the parity of the value
  // it lands on, which changes from step to step: walk that exponent one step at a time.
  if (fraction == 0.5) return run;
  run.Start = static_cast<std::int64_t>(std::ldexp(Seconds, -run.Exponent));
  run.Increment = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (run.Increment == 0) return run;
  // An addition from value v stays within the exponent while v + step < 2^(e+1), that is
  // while Start + j x Increment + whole <= 2^53 - 1 for the j-th run step.
  const std::int64_t room = Significand - 1 - run.Start - static_cast<std::int64_t>(whole);
  run.Steps = room < 0 ? 0 : room / run.Increment + 1;
  return run;
}

void TElapsedTime::Advance(std::uint64_t steps) {
  while (steps > 0) {
    const TRun run = Run();
    if (run.Steps == 0) {
      Seconds += Step;
      --steps;
      continue;
    }
    const std::uint64_t taken =
        std::min<std::uint64_t>(steps, static_cast<std::uint64_t>(run.Steps));
    // At most 2^53 units: an integer that the double holds exactly.
    Seconds = std::ldexp(
        static_cast<double>(run.Start + static_cast<std::int64_t>(taken) * run.Increment),
        run.Exponent);
    steps -= taken;
  }
}

std::uint64_t TElapsedTime::StepsUntil(double limit) const {
  TElapsedTime clock = *this;
  std::uint64_t count = 0;
  while (clock.Seconds < limit) {
    const TRun run = clock.Run();
    if (run.Steps == 0) {
      const double before = clock.Seconds;
      clock.Seconds += Step;
      ++count;
      if (clock.Seconds == before) return std::numeric_limits<std::uint64_t>::max();  // never
      continue;
    }
    const double end =
        std::ldexp(static_cast<double>(run.Start + run.Steps * run.Increment), run.Exponent);
    if (end >= limit) {
      // The limit lies within this exponent (or at its top), so it is a whole number of units.
      const auto limitUnits = static_cast<std::int64_t>(std::ldexp(limit, -run.Exponent));
      const std::int64_t needed = (limitUnits - run.Start + run.Increment - 1) / run.Increment;
      return count + static_cast<std::uint64_t>(needed);
    }
    clock.Seconds = end;
    count += static_cast<std::uint64_t>(run.Steps);
  }
  return count;
}

}  // namespace varnel
