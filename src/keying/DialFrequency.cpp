/*
 * Converts between MHz text and whole hertz in integer arithmetic, so no binary fraction can shift
 * a frequency by a hertz.
 */
#include "keying/DialFrequency.h"

namespace varnel {

namespace {

constexpr int DialDecimals = 6;  // MHz to the hertz

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int64_t> ParseDialMhz(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Six digits on each side keep the sum below 10^12, far from overflow.
  if (whole.empty() || whole.size() > 6 || fraction.size() > DialDecimals) return std::nullopt;
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  std::int64_t hz = 0;
  for (char c : whole) {
    if (!IsDigit(c)) return std::nullopt;
    hz = hz * 10 + (c - '0');
  }
  // Missing decimals count as zeros: "10.1387" gives 10, then 138700, so 10,138,700 Hz.
  for (int i = 0; i < DialDecimals; ++i) {
    const char c = i < static_cast<int>(fraction.size()) ? fraction[i] : '0';
    if (!IsDigit(c)) return std::nullopt;
    hz = hz * 10 + (c - '0');
  }
  if (hz <= 0 || hz >= MaxDialHz) return std::nullopt;
  return hz;
}

std::string DialMhzText(std::int64_t hz) {
  std::string fraction = std::to_string(hz % 1'000'000);
  // Puts back the leading zeros that the remainder loses: 7,000,500 leaves "500", padded to
  // "000500" for "7.000500".
  fraction.insert(0, DialDecimals - fraction.size(), '0');
  return std::to_string(hz / 1'000'000) + "." + fraction;
}

}  // namespace varnel
