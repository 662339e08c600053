/*
 * Copies a text byte by byte and escapes the control characters on the way.
 */
#include "web/WebText.h"

namespace varnel {

namespace {

void AddHex(std::string& out, unsigned code) {
  static constexpr char Hex[] = "0123456789abcdef";
  // The high digit comes first: code 27 goes out as \x1b.
  out += "\\x";
  out += Hex[(code >> 4) & 15];
  out += Hex[code & 15];
}

}  // namespace

std::string ShowControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, or bytes from 0x80 up could be negative and pass for codes below 32. The pair c2
    // 85 comes out as \x85, its lead byte dropped; a c2 that ends the text is copied.
    const auto code = static_cast<unsigned char>(text[i]);
    if (code < 32 || code == 127) {
      AddHex(out, code);
    } else if (code == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      // U+0080 to U+009F: the C1 controls, two bytes in UTF-8.
      AddHex(out, static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace varnel
