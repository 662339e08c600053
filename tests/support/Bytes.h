#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A file's bytes as they are, and the little-endian numbers of the wave files' headers.
namespace varnel::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::uint32_t Long(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int b = 3; b >= 0; --b)
    value = value << 8 | static_cast<unsigned char>(bytes.at(offset + b));
  return value;
}

}  // namespace varnel::test
