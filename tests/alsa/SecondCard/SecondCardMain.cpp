// Makes a scratch home whose ~/.asoundrc names the sink "rig" (and "gone", a sink that is not
// there) before anything asks ALSA, loads the sink into the private sound server, and runs the
// tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SecondCard.h"
#include "support/SoundServer.h"

namespace varnel::test {
namespace {
bool Ready = false;
}
bool SecondCardReady() { return Ready; }
}  // namespace varnel::test

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace varnel::test;
  testing::InitGoogleTest(&argc, argv);
  const fs::path home = fs::temp_directory_path() / ("varnel-home-" + std::to_string(getpid()));
  fs::create_directories(home);
  std::ofstream(home / ".asoundrc") << "pcm.rig { type pulse; device \"rig\" }\n"
                                       "ctl.rig { type pulse; device \"rig\" }\n"
                                       "pcm.gone { type pulse; device \"gone\" }\n"
                                       "ctl.gone { type pulse; device \"gone\" }\n";
  ::setenv("HOME", home.c_str(), 1);
  std::string module;
  if (SoundServerRunning()) {
    module = Shell("pactl load-module module-null-sink sink_name=rig");
    Ready = !module.empty();
  }
  const int result = RUN_ALL_TESTS();
  if (!module.empty()) Shell("pactl unload-module " + module);
  fs::remove_all(home);
  return result;
}
