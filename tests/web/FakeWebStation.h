#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "web/WebStation.h"

namespace varnel::test {

// A beacon that counts what the web asked of it, and refuses when told to.
class TFakeWebStation final : public IWebStation {
 public:
  bool Pause(std::string& problem) override { return Answer(Pauses, problem); }
  bool Resume(std::string& problem) override { return Answer(Resumes, problem); }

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
};

}  // namespace varnel::test
