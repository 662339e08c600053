/*
 * Converts Latin-1 text one byte at a time, through unsigned char so that codes from 0x80 up do
 * not compare as negative.
 */
#include "base/Latin1.h"

namespace varnel {

char UpperCaseLatin1(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Without the exception, 0xF7 (÷) would become 0xD7 (×).
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
    return static_cast<char>(u - 0x20);
  return c;
}

std::string UpperCaseLatin1(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCaseLatin1(c);
  return out;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      // The top two bits go into the lead byte, the low six into the second: 0xE9 becomes C3 A9.
      utf8 += static_cast<char>(0xC0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

}  // namespace varnel
