/*
 * Test doubles and file helpers for the synthesis tests. A recording host and an in-memory sink
 * stand in for the window and the sample output, so a test can inspect them after a run. A
 * temporary directory holds files for one scope, and a reader turns wave bytes back into samples.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "synth/CreateCommand.h"
#include "synth/SampleSynthesis.h"

namespace varnel::test {

namespace fs = std::filesystem;

// Records what the command tells its window; KeepAlive answers `KeepGoing`.
class TRecordingHost : public ICreateHost {
 public:
  void WritingBegins() override { ++WritingBeginsCalls; }
  void Progress(const std::string& infoText) override { ProgressTexts.push_back(infoText); }
  bool KeepAlive() override {
    ++KeepAliveCalls;
    return KeepGoing;
  }
  int WritingBeginsCalls = 0;
  int KeepAliveCalls = 0;
  bool KeepGoing = true;
  std::vector<std::string> ProgressTexts;
};

class TVectorSink : public ISampleSink {
 public:
  bool Write(std::span<const std::int16_t> samples) override {
    Samples.insert(Samples.end(), samples.begin(), samples.end());
    // The block is stored before the check, so the failing block stays in Samples, and reaching
    // FailFrom exactly already fails.
    return Samples.size() < FailFrom;
  }
  std::vector<std::int16_t> Samples;
  std::size_t FailFrom = SIZE_MAX;  // report failure once this many samples are in
};

// A fresh directory, removed with everything in it.
class TTempDir {
 public:
  TTempDir() {
    // mkdtemp fills in the X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "varnel-synth-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(Path, ec);
  }
  fs::path operator/(const std::string& name) const { return Path / name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path))
      names.push_back(entry.path().filename().string());
    return names;
  }
  fs::path Path;
};

inline std::vector<std::int16_t> SamplesOf(const std::string& file) {
  std::vector<std::int16_t> samples;
  // Samples start after a 44-byte header, low byte first: 0x18, 0xFC gives -1000. An odd last byte
  // is dropped.
  for (std::size_t at = 44; at + 1 < file.size(); at += 2)
    samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(file[at]) |
                                                static_cast<unsigned char>(file[at + 1]) << 8));
  return samples;
}

}  // namespace varnel::test
