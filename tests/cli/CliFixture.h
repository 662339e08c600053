#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/Bytes.h"

// Runs the built varnel-cli in a directory of its own for each test.
namespace varnel::test {

namespace fs = std::filesystem;

inline std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A settings file from its lines, each ended by CR LF as the program writes them.
inline std::string Settings(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

// Each test works in a directory of its own, which is the program's current directory.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnel-cli-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    Scratch = Dir / ".scratch";
    fs::create_directory(Scratch);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // A hang or a runaway read fails the test instead of stopping the suite.
  TRun Run(const std::vector<std::string>& args) {
    std::string command =
        "cd " + Quoted(Dir.string()) + " && ulimit -v 2000000 && timeout 20 " + Quoted(VARNEL_CLI);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " > " + Quoted((Scratch / "out").string()) + " 2> " +
               Quoted((Scratch / "err").string()) + " < /dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(Scratch / "out"),
            ReadBytes(Scratch / "err")};
  }

  // Starts the program in the test's directory without waiting for it; `prefix` runs first
  // (a shell command line that ends by running the program with "$@").
  pid_t Spawn(const std::vector<std::string>& args, const std::string& prefix = "exec \"$@\"") {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      if (::chdir(Dir.c_str()) != 0) ::_exit(126);
      const int out = ::open((Scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open((Scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      std::vector<std::string> all = {"sh", "-c", prefix, "sh", VARNEL_CLI};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& arg : all) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv("/bin/sh", argv.data());
      ::_exit(127);
    }
    return pid;
  }

  // Waits until the process has its new file open in the test's directory: it is writing.
  // The file has no name ("#<inode> (deleted)" in /proc) or a hidden temporary one.
  static bool Writing(pid_t pid, const fs::path& dir) {
    for (int i = 0; i < 1000; ++i) {
      std::error_code ec;
      for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string link = fs::read_symlink(fd.path(), ec).string();
        if (!ec && (link.starts_with((dir / "#").string()) ||
                    link.starts_with((dir / ".beacon.wav.varnel-").string())))
          return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TRun Finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status)     ? WEXITSTATUS(status)
            : WIFSIGNALED(status) ? -WTERMSIG(status)
                                  : -1,
            ReadBytes(Scratch / "out"), ReadBytes(Scratch / "err")};
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir))
      if (entry.path() != Scratch) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Dir;
  fs::path Scratch;
};

}  // namespace varnel::test
