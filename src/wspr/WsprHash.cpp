#include "wspr/WsprHash.h"

namespace varnel {

namespace {

constexpr std::uint32_t Rotate(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// The byte `i` of `bytes` as an unsigned 32-bit word: the hash reads the bytes as unsigned.
std::uint32_t Byte(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

// Three little-endian words of four bytes each, as far as the block reaches; missing bytes
// count as zero.
void AddBlock(std::string_view block, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  std::uint32_t* words[] = {&a, &b, &c};
  for (std::size_t i = 0; i < block.size(); ++i) *words[i / 4] += Byte(block, i) << (8 * (i % 4));
}

// Three steps to a line, as the hash's author sets them out.
// clang-format off
void Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  a -= c;  a ^= Rotate(c, 4);   c += b;
  b -= a;  b ^= Rotate(a, 6);   a += c;
  c -= b;  c ^= Rotate(b, 8);   b += a;
  a -= c;  a ^= Rotate(c, 16);  c += b;
  b -= a;  b ^= Rotate(a, 19);  a += c;
  c -= b;  c ^= Rotate(b, 4);   b += a;
}

void Final(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  c ^= b;  c -= Rotate(b, 14);
  a ^= c;  a -= Rotate(c, 11);
  b ^= a;  b -= Rotate(a, 25);
  c ^= b;  c -= Rotate(b, 16);
  a ^= c;  a -= Rotate(c, 4);
  b ^= a;  b -= Rotate(a, 14);
  c ^= b;  c -= Rotate(b, 24);
}
// clang-format on

}  // namespace

std::uint32_t Lookup3Hash(std::string_view bytes, std::uint32_t initialValue) {
  std::uint32_t a = 0xdeadbeef + static_cast<std::uint32_t>(bytes.size()) + initialValue;
  std::uint32_t b = a, c = a;
  // Every block of 12 but the last is mixed; the last (1 to 12 bytes) goes through Final,
  // and an empty input returns the starting value as it stands.
  while (bytes.size() > 12) {
    AddBlock(bytes.substr(0, 12), a, b, c);
    Mix(a, b, c);
    bytes.remove_prefix(12);
  }
  if (bytes.empty()) return c;
  AddBlock(bytes, a, b, c);
  Final(a, b, c);
  return c;
}

std::uint16_t WsprCallHash(std::string_view call) {
  return static_cast<std::uint16_t>(Lookup3Hash(call, 146) & 0x7fff);
}

}  // namespace varnel
