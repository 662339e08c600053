/*
 * Escapes byte by byte; doubling the backslash keeps a typed \x0a (shown as \\x0a) distinct from a
 * real line feed (shown as \x0a).
 */
#include "base/VisibleText.h"

namespace varnel {

std::string VisibleText(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (code < 32 || (code >= 127 && code < 160)) {
      out += "\\x";
      out += Hex[code >> 4];
      out += Hex[code & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace varnel
