// Puts a 12000 Hz, 16-bit mono wave file of one weak-signal transmission under white noise at a
// given signal-to-noise ratio, as receivers count it: the tone's power over the noise's power in
// 2500 Hz. The transmission keeps its shape and is scaled to the amplitude that gives the ratio
// against noise of rms 3000, which spreads over 0 .. 6000 Hz:
//   (A^2 / 2) / (3000^2 x 2500 / 6000) = 10^(SNR / 10).
// The signal's own amplitude is its peak: FST4W and WSPR keep a constant envelope.
//
//   fst4w-add-noise IN.wav SNR_DB SEED OUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double NoiseRms = 3000;
constexpr std::uint32_t Rate = 12000;

std::uint32_t Long(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fst4w-add-noise IN.wav SNR_DB SEED OUT.wav\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header of a plain PCM file (what sox writes): "fmt " at 12, the rate at 24; then the
  // "data" chunk, found by its name.
  const std::size_t data = bytes.find("data", 36);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || data == std::string::npos ||
      Long(bytes, 24) != Rate) {
    std::fprintf(stderr, "%s: not a 12000 Hz wave file\n", argv[1]);
    return 1;
  }
  const std::size_t count =
      std::min<std::size_t>(Long(bytes, data + 4), bytes.size() - data - 8) / 2;
  std::vector<double> samples(count);
  double peak = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto lo = static_cast<unsigned char>(bytes[data + 8 + 2 * i]);
    const auto hi = static_cast<unsigned char>(bytes[data + 9 + 2 * i]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo));
    peak = std::max(peak, std::abs(samples[i]));
  }
  if (peak == 0) {
    std::fprintf(stderr, "%s: silent\n", argv[1]);
    return 1;
  }
  const double amplitude =
      NoiseRms * std::sqrt(2 * std::pow(10, std::atof(argv[2]) / 10) * 2500.0 / 6000.0);
  std::mt19937 generator(static_cast<std::uint32_t>(std::atoi(argv[3])));
  std::normal_distribution<double> noise(0, NoiseRms);
  std::string out = bytes.substr(0, data + 8);
  out.resize(data + 8 + 2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const long value =
        std::clamp(std::lround(samples[i] * amplitude / peak + noise(generator)), -32768L, 32767L);
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out[data + 8 + 2 * i] = static_cast<char>(word & 0xff);
    out[data + 9 + 2 * i] = static_cast<char>(word >> 8);
  }
  std::ofstream file(argv[4], std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return file.good() ? 0 : 1;
}
