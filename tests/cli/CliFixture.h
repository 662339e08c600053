#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs the built varnel-cli in a directory of its own for each test.
namespace varnel::test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::uint32_t Long(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int b = 3; b >= 0; --b)
    value = value << 8 | static_cast<unsigned char>(bytes.at(offset + b));
  return value;
}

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

  TRun Run(const std::vector<std::string>& args) {
    std::string command = "cd " + Quoted(Dir.string()) + " && " + Quoted(VARNEL_CLI);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " > " + Quoted((Scratch / "out").string()) + " 2> " +
               Quoted((Scratch / "err").string()) + " < /dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(Scratch / "out"),
            ReadBytes(Scratch / "err")};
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
