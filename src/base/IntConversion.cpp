/*
 * Parses a number in one left-to-right pass: an index steps over spaces, sign and base prefix,
 * then the digits build up an unsigned 64-bit magnitude, and the sign is applied last.
 */
#include "base/IntConversion.h"

namespace varnel {

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  // A digit too large for the base fails too: 'a' is 10, so decimal refuses it.
  return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digit after it, such as "-" or "$", is no number.
  if (i == text.size()) return std::nullopt;

  // Hexadecimal covers the whole 32-bit pattern ($FFFFFFFF is -1); decimal stays signed.
  const std::uint64_t limit =
      base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    magnitude = magnitude * base + static_cast<std::uint64_t>(d);
    // Checking after each digit keeps the magnitude within 32 bits, so the next multiplication
    // cannot overflow 64, however long the text.
    if (magnitude > limit) return std::nullopt;
  }
  auto bits = static_cast<std::uint32_t>(magnitude);
  // Unsigned negation wraps without overflow: "-2147483648" keeps 0x80000000, and "-$FFFFFFFF"
  // gives 1.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  return TryStrToInt(text).value_or(fallback);
}

}  // namespace varnel
