#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hamlib/HamlibPtt.h"

namespace varnel::test {

// The UTC clock in milliseconds, as the watches stamp their moments.
std::int64_t UtcMsNow();

// The transmitter's state, read from a rigctld every few milliseconds on a hamlib connection of
// its own; each change with its moment (UTC ms).
class TPttWatch {
 public:
  explicit TPttWatch(const std::string& address);
  ~TPttWatch();
  TPttWatch(const TPttWatch&) = delete;
  TPttWatch& operator=(const TPttWatch&) = delete;

  struct TChange {
    std::int64_t At;
    bool Keyed;
  };
  std::vector<TChange> Changes();
  // How long each read took, in microseconds: the rig's answering time on an open connection.
  std::vector<std::int64_t> ReadTimesUs();

 private:
  void Watch();

  THamlibPtt Ptt;
  std::atomic<bool> Quit = false;
  std::mutex Mutex;
  std::vector<TChange> Seen;
  std::vector<std::int64_t> Reads;
  std::thread Thread;
};

}  // namespace varnel::test
