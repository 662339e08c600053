// Where varnel-cli beacon's cycles begin against their frame starts, on a private sound server:
// for each cycle the planned moment, the start error the beacon logs (when its first sample left
// the card by the device's count) and the onset recorded on the sink, placed by a reference tone
// that the player puts on a known moment before each frame start. Figures, not pass/fail: run
// bench/run-beacon-timing.sh, which also runs it keyed through hamlib's dummy rig.
//   varnel-beacon-timing [CYCLES [VARNEL_CLI [BEACON OPTION...]]]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BeaconProcess.h"
#include "BeaconTiming.h"
#include "schedule/BeaconRun.h"
#include "support/ReferenceTone.h"
#include "support/SoundServer.h"

namespace {

using namespace std::chrono;
using namespace varnel;
namespace fs = std::filesystem;

constexpr std::uint32_t Rate = 11025;
constexpr std::int64_t CycleMs = 10000;

std::int64_t UtcMs() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SleepUntil(std::int64_t utc) {
  if (const std::int64_t ms = utc - UtcMs(); ms > 0) std::this_thread::sleep_for(milliseconds(ms));
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 6;
  const std::string cli = argc > 2 ? argv[2] : VARNEL_CLI;
  // The options after the program's go to the beacon (its keying).
  std::vector<std::string> options{"--frame", "10"};
  for (int i = 3; i < argc; ++i) options.push_back(argv[i]);
  if (!test::SoundServerRunning()) {
    std::fprintf(stderr, "no private sound server (run bench/run-beacon-timing.sh)\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "varnel-timing-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  // A 10 s cycle whose one message is a 2 s tone one second in.
  std::ofstream(dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nLV 100\r\n";
  const double fileOnsetMs = test::FileOnsetMs(cli, dir / "Varnel.set", Rate);
  test::TReferenceTone reference;
  std::string error;
  if (fileOnsetMs < 0 || !reference.Open(Rate, error)) {
    std::fprintf(stderr, "cannot set up: %s\n", error.c_str());
    return 2;
  }

  test::TRecorder recorder("beacon", Rate);
  const std::size_t mark = recorder.Mark();
  SleepUntil((UtcMs() / CycleMs + 1) * CycleMs + 100);
  std::vector<std::int64_t> planned;
  std::string log;
  {
    test::TBeacon beacon(dir, options, {}, cli);
    const std::int64_t first = beacon.FirstStart();
    if (first < UtcMs() + 2000) {
      std::fprintf(stderr, "the beacon planned no start in time:\n%s", beacon.Log().c_str());
      return 2;
    }
    for (int i = 0; i < cycles; ++i) {
      planned.push_back(first + i * CycleMs);
      SleepUntil(planned.back() + test::ReferenceMs - 1500);
      if (!reference.PlayAt(
              system_clock::time_point(milliseconds(planned.back() + test::ReferenceMs)), error))
        std::fprintf(stderr, "reference tone: %s\n", error.c_str());
    }
    SleepUntil(planned.back() + 4000);  // the last cycle's tone is over
    beacon.End(SIGTERM);
    log = beacon.Log();
  }
  const std::vector<std::int16_t> samples = recorder.Since(mark);
  const std::vector<test::TSound> sounds = test::JoinedSounds(samples, Rate);
  const std::vector<double> logged = test::LoggedStartErrors(log);
  fs::remove_all(dir);

  std::printf("%-26s %14s %14s\n", "planned first sample", "log (ms)", "recorded (ms)");
  for (int i = 0; i < cycles; ++i) {
    std::string recorded = "-";
    if (2 * i + 1 < static_cast<int>(sounds.size())) {
      char text[32];
      std::snprintf(text, sizeof text, "%+.1f",
                    test::LateMs(samples, sounds[2 * i], sounds[2 * i + 1], Rate, fileOnsetMs));
      recorded = text;
    }
    std::string said = "-";
    if (i < static_cast<int>(logged.size())) {
      char text[32];
      std::snprintf(text, sizeof text, "%+.1f", logged[i]);
      said = text;
    }
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03lld", static_cast<long long>(planned[i] % 1000));
    std::printf("%-26s %14s %14s\n", (UtcText(planned[i]).substr(0, 19) + ms).c_str(), said.c_str(),
                recorded.c_str());
  }
  // What the beacon warned of (a cycle not sent, cut, a keying that failed) explains a gap.
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find("warning") != std::string::npos && line.find("synchronised") == std::string::npos)
      std::printf("beacon: %s\n", line.c_str());
    at = end + 1;
  }
  if (sounds.size() != static_cast<std::size_t>(2 * cycles))
    std::printf("(%zu sounds recorded for %d cycles and their reference tones)\n", sounds.size(),
                cycles);
  return 0;
}
