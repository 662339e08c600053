// Writes one WSPR transmission to a 16-bit mono wave file for the wsprd decode test, clean or
// in white noise at a given signal-to-noise ratio, and prints the message it carries.
//
//   wspr-test-wav CALL LOCATOR POWER_DBM INDEX RATE_CODE AUDIO_HZ SNR_DB|clean OUT.wav
//
// INDEX picks the transmission of a pair (0 or 1). The noise is Gaussian with an rms of 5000
// at the file's rate, so it spreads over 0 .. rate/2 Hz; the ratio is the tone's power over
// the noise's power in 2500 Hz, as WSPR counts it:
//   (A^2 / 2) / (5000^2 x 2500 / (rate / 2)) = 10^(SNR / 10),
//   A = 5000 x sqrt(10^(SNR / 10) x 10000 / rate)  (A = 169 at -26 dB and 22050 Hz).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wspr/WsprEncoding.h"
#include "wspr/WsprSynthesis.h"

namespace {

using namespace varnel;

constexpr double NoiseRms = 5000;

void Put(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

bool WriteWave(const char* path, int rate, const std::vector<std::int16_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<unsigned char> file;
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  Put(file, 36 + dataBytes, 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(file, 16, 4);
  Put(file, 1, 2);  // PCM
  Put(file, 1, 2);  // mono
  Put(file, static_cast<std::uint32_t>(rate), 4);
  Put(file, static_cast<std::uint32_t>(rate) * 2, 4);
  Put(file, 2, 2);
  Put(file, 16, 2);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  Put(file, dataBytes, 4);
  for (std::int16_t s : samples) Put(file, static_cast<std::uint16_t>(s), 2);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: wspr-test-wav CALL LOCATOR POWER_DBM INDEX RATE_CODE AUDIO_HZ "
                 "SNR_DB|clean OUT.wav\n");
    return 2;
  }
  std::string error;
  const auto messages = EncodeWspr(argv[1], argv[2], std::atoi(argv[3]), error);
  if (!messages) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto index = static_cast<std::size_t>(std::atoi(argv[4]));
  if (index >= messages->Symbols.size()) {
    std::fprintf(stderr, "no transmission %zu\n", index);
    return 1;
  }
  const bool noisy = std::strcmp(argv[7], "clean") != 0;
  TWsprSound sound;
  sound.SampleRateCode = std::atoi(argv[5]);
  sound.AudioHz = std::atof(argv[6]);
  sound.PeakAmplitude = 16000;
  if (noisy) {
    const double rate = sound.SampleRateCode == 5512 ? 5512.5 : sound.SampleRateCode;
    sound.PeakAmplitude = NoiseRms * std::sqrt(std::pow(10, std::atof(argv[7]) / 10) * 1e4 / rate);
  }
  auto samples = SynthesizeWspr(messages->Symbols[index], sound, error);
  if (!samples) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (noisy) {
    std::mt19937 generator(1);
    std::normal_distribution<double> noise(0, NoiseRms);
    for (std::int16_t& s : *samples)
      s = static_cast<std::int16_t>(std::clamp(std::lround(s + noise(generator)), -32768l, 32767l));
  }
  if (!WriteWave(argv[8], sound.SampleRateCode, *samples)) {
    std::fprintf(stderr, "cannot write %s\n", argv[8]);
    return 1;
  }
  std::printf("%s\n", messages->Texts[index].c_str());
  return 0;
}
