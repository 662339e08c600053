#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "web/WebStation.h"

namespace varnel::test {

// A beacon that counts what the web asked of it, refuses when told to, and keeps the lines the
// server gave it for its log.
class TFakeWebStation final : public IWebStation {
 public:
  bool Pause(std::string& problem) override { return Answer(Pauses, problem); }
  bool Resume(std::string& problem) override { return Answer(Resumes, problem); }
  void Warn(const std::string& line) override {
    std::lock_guard lock(WarningsLock);
    Warnings.push_back(line);
  }
  std::vector<std::string> Warned() {
    std::lock_guard lock(WarningsLock);
    return Warnings;
  }

  std::atomic<int> Pauses{0};
  std::atomic<int> Resumes{0};
  std::string Refusal;  // set before the requests: refuse with this problem

 private:
  bool Answer(std::atomic<int>& count, std::string& problem) {
    ++count;
    if (Refusal.empty()) return true;
    problem = Refusal;
    return false;
  }
  std::mutex WarningsLock;
  std::vector<std::string> Warnings;
};

}  // namespace varnel::test
