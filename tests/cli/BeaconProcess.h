#pragma once

// A varnel-cli beacon of a test's own, run in its own folder with its log in beacon.log there.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace varnel::test {

class TBeacon {
 public:
  // Starts `varnel-cli beacon ARGS` in `dir`, with `environment` ("NAME=value") added.
  TBeacon(const std::filesystem::path& dir, const std::vector<std::string>& args,
          const std::vector<std::string>& environment = {}, const std::string& program = VARNEL_CLI)
      : Dir(dir) {
    Pid = fork();
    if (Pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
      if (!std::freopen("beacon.log", "w", stderr)) _exit(127);
      std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("beacon")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  // A beacon still running is killed.
  ~TBeacon() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  TBeacon(const TBeacon&) = delete;
  TBeacon& operator=(const TBeacon&) = delete;

  // Waits for the exit (sending `signal` first, unless 0); the exit status, -1 when killed.
  int End(int signal = 0) {
    if (signal) kill(Pid, signal);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const {
    std::ifstream log(Dir / "beacon.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
  }

  // The first start the beacon planned, as its log says it ("first start 2026-05-01 12:00:10
  // UTC"), in ms since the epoch; frames are whole seconds, so the log's seconds are exact.
  // Waits up to ten seconds for the line; 0 when it does not come.
  std::int64_t FirstStart() const {
    for (int i = 0; i < 500; ++i) {
      const std::string said = Log();
      const auto at = said.find("first start ");
      std::tm t{};
      if (at != std::string::npos &&
          std::sscanf(said.c_str() + at, "first start %d-%d-%d %d:%d:%d UTC", &t.tm_year, &t.tm_mon,
                      &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec) == 6) {
        t.tm_year -= 1900;
        t.tm_mon -= 1;
        return static_cast<std::int64_t>(timegm(&t)) * 1000;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

 private:
  std::filesystem::path Dir;
  pid_t Pid = -1;
};

}  // namespace varnel::test
