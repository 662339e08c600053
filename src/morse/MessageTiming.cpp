/*
 * Judges whether a message fits its cycle and words the verdict, and checks times of day. The
 * comparisons use unrounded seconds; rounding touches the text alone.
 */
#include "morse/MessageTiming.h"

#include "morse/KeyingMode.h"
#include "base/Rounding.h"

namespace varnel {

namespace {

std::string R(double x) { return std::to_string(RoundHalfEven(x)); }

}  // namespace

TMessageTiming MessageTiming(std::string_view text, std::uint16_t cycleLength, double dotLength,
                             std::uint16_t cwIdLength, TKeyingMode mode) {
  // The identification is judged here too, and it may be longer than 16 bits of units.
  const double M = static_cast<double>(ModeMorseUnits(text, mode)) * dotLength;
  // Signed, because an identification longer than the cycle leaves a negative time, which then
  // counts as overflow.
  const std::int32_t A =
      static_cast<std::int32_t>(cycleLength) - static_cast<std::int32_t>(cwIdLength);
  // With a 600 s cycle, 30 s of identification and 6 s dots, A is 570 and L is 531: 480 s fits,
  // 540 s is inter-cycle, 576 s overflows by 6.
  const double L = A - 6 * dotLength - 3;
  if (M <= L) return {R(M) + " seconds (" + R(L - M) + " sec. remaining)", CodeFits};
  if (M <= A)
    return {R(M) + " seconds (inter-cycle space only " + R(A - M) + " sec.)", CodeInterCycle};
  return {R(M) + " seconds (" + R(M - A) + " sec. cycle overflow)", CodeOverflow};
}

bool ValidTime(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const bool hoursOk = s[0] == '0' || s[0] == '1' || (s[0] == '2' && s[1] <= '3');
  return hoursOk && s[2] <= '5' && s[4] <= '5';
}

}  // namespace varnel
