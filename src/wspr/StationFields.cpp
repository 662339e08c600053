/*
 * Checks and splits the station's text fields before a mode packs them. The checks take capitals
 * only, so text in either case goes through Capitals first.
 */
#include "wspr/StationFields.h"

#include "base/IntConversion.h"

namespace varnel {

std::string Capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

bool IsLocator(std::string_view locator) {
  // Settles the length before any place is read; places 4 and 5 are looked at only when there are
  // six.
  if (locator.size() != 4 && locator.size() != 6) return false;
  const auto field = [](char c) { return c >= 'A' && c <= 'R'; };
  const auto subsquare = [](char c) { return c >= 'A' && c <= 'X'; };
  return field(locator[0]) && field(locator[1]) && IsDigitChar(locator[2]) &&
         IsDigitChar(locator[3]) &&
         (locator.size() == 4 || (subsquare(locator[4]) && subsquare(locator[5])));
}

bool IsPowerDbm(int powerDbm) {
  // 37 leaves 7 and passes; 35 leaves 5 and fails.
  const int last = powerDbm % 10;
  return powerDbm >= 0 && powerDbm <= 60 && (last == 0 || last == 3 || last == 7);
}

std::optional<int> PowerDbmOf(std::string_view text) {
  const auto value = TryStrToInt(text);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<TStrokeParts> SplitAtStroke(std::string_view call) {
  const std::size_t stroke = call.find('/');
  // A second stroke refuses the whole call: "PJ4/K1ABC/P" gives nothing.
  if (stroke == std::string_view::npos || call.find('/', stroke + 1) != std::string_view::npos)
    return std::nullopt;
  // Both parts are views into the caller's text, which must outlive them.
  TStrokeParts parts{call.substr(0, stroke), call.substr(stroke + 1)};
  if (parts.Before.empty() || parts.After.empty()) return std::nullopt;
  return parts;
}

}  // namespace varnel
