// Watches a rigctld's transmitter and a sink's sound until SIGTERM or SIGINT, then prints each
// keyed period against the sound heard in it: how long before its first sample the transmitter
// read keyed, and how long after its last sample it read unkeyed; sound heard unkeyed; and how
// long rigctld took to answer a read.
//   varnel-keying-watch HOST:PORT SINK
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/PttWatch.h"
#include "support/SoundServer.h"

namespace {
volatile std::sig_atomic_t Stopped = 0;
}

int main(int argc, char** argv) {
  using namespace varnel::test;
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnel-keying-watch HOST:PORT SINK\n");
    return 2;
  }
  // A flag, not a blocked mask: the recorder's children would inherit the mask and ignore
  // the SIGTERM that ends them.
  struct sigaction action {};
  action.sa_handler = [](int) { Stopped = 1; };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  TPttWatch ptt(argv[1]);
  TSoundTimes sound(argv[2]);
  std::printf("watching\n");
  std::fflush(stdout);
  while (!Stopped) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const auto changes = ptt.Changes();
  const auto sounds = sound.Sounds();
  std::vector<bool> heard(sounds.size(), false);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!changes[i].Keyed) continue;
    const double on = static_cast<double>(changes[i].At);
    const bool ended = i + 1 < changes.size();
    const double off = ended ? static_cast<double>(changes[i + 1].At) : 1e300;
    double first = 0, last = 0;
    int count = 0;
    for (std::size_t k = 0; k < sounds.size(); ++k) {
      if (sounds[k].First < on || sounds[k].Last > off) continue;
      if (count++ == 0) first = sounds[k].First;
      last = sounds[k].Last;
      heard[k] = true;
    }
    if (count == 0) {
      std::printf("keyed %.0f ms with no sound\n", ended ? off - on : -1.0);
    } else if (!ended) {
      std::printf("keyed %.0f ms before the first sample; still keyed at the end\n", first - on);
    } else {
      std::printf("keyed %.0f ms before the first sample, unkeyed %.0f ms after the last\n",
                  first - on, off - last);
    }
  }
  for (std::size_t k = 0; k < sounds.size(); ++k)
    if (!heard[k])
      std::printf("sound of %.0f ms not within a keyed period\n", sounds[k].Last - sounds[k].First);

  auto reads = ptt.ReadTimesUs();
  if (!reads.empty()) {
    std::sort(reads.begin(), reads.end());
    const auto at = [&](double q) {
      return static_cast<double>(reads[static_cast<std::size_t>(q * (reads.size() - 1))]) / 1000;
    };
    std::printf("rigctld read: median %.2f ms, 95 %% %.2f ms, max %.2f ms (%zu reads)\n", at(0.5),
                at(0.95), at(1.0), reads.size());
  }
  return 0;
}
