/*
 * Samples a rigctld's keying state on a background thread, pausing two milliseconds between reads,
 * and records the changes and the read times. The thread runs from the constructor to the
 * destructor. The lists it fills are behind one mutex, and callers get copies.
 */
#include "support/PttWatch.h"

#include <chrono>

namespace varnel::test {

std::int64_t UtcMsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TPttWatch::TPttWatch(const std::string& address)
    : Ptt(*ParsePttMethod("rigctld:" + address)), Thread([this] { Watch(); }) {}

TPttWatch::~TPttWatch() {
  Quit = true;
  Thread.join();
}

std::vector<TPttWatch::TChange> TPttWatch::Changes() {
  std::lock_guard lock(Mutex);
  return Seen;
}

std::vector<std::int64_t> TPttWatch::ReadTimesUs() {
  std::lock_guard lock(Mutex);
  return Reads;
}

void TPttWatch::Watch() {
  using namespace std::chrono;
  while (!Quit) {
    bool keyed = false;
    if (!Ptt.IsOpen()) Ptt.Open();
    const auto began = steady_clock::now();
    if (Ptt.IsOpen() && Ptt.GetPtt(keyed).Ok) {
      const auto took = duration_cast<microseconds>(steady_clock::now() - began).count();
      std::lock_guard lock(Mutex);
      Reads.push_back(took);
      // The first good read counts as a change, so Seen begins with the starting state: reads of
      // 0, 0, 1, 1, 0 leave three entries.
      if (Seen.empty() || Seen.back().Keyed != keyed) Seen.push_back({UtcMsNow(), keyed});
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
}

}  // namespace varnel::test
