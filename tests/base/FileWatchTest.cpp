#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "base/FileWatch.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnel-watch-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    Write(Dir / "Varnel.set", "CY 600\r\n");
  }
  void TearDown() override { fs::remove_all(Dir); }

  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // What the watch says once its descriptor wakes, or after a short wait when it does not.
  static TFileWatch::TChanges Woken(TFileWatch& watch) {
    pollfd fd{watch.Descriptor(), POLLIN, 0};
    ::poll(&fd, 1, 200);
    return watch.TakeChanges();
  }
  fs::path Dir;
};

// The ways a watched file changes, each told for that file alone, and the neighbours' changes
// that do not count.
TEST_F(FileWatchTest, EachWayAFileChangesIsToldForThatFile) {
  using TChanged = std::vector<bool>;
  const struct {
    const char* Why;
    void (*Do)(const fs::path& dir);
    TChanged Changed;
  } cases[] = {
      {"replaced by a rename, as the window and editors write it",
       [](const fs::path& d) {
         Write(d / ".Varnel.set.new", "CY 300\r\n");
         fs::rename(d / ".Varnel.set.new", d / "Varnel.set");
       },
       {true, false}},
      {"written in place",
       [](const fs::path& d) { Write(d / "Varnel.set", "CY 120\r\n"); },
       {true, false}},
      {"removed", [](const fs::path& d) { fs::remove(d / "Varnel.set"); }, {true, false}},
      {"made again",
       [](const fs::path& d) { Write(d / "Varnel.set", "CY 60\r\n"); },
       {true, false}},
      {"the second file, in a folder of its own",
       [](const fs::path& d) { Write(d / "waves" / "cycle.wav", "RIFF"); },
       {false, true}},
      {"another file in the folder",
       [](const fs::path& d) { Write(d / "beacon.log", "x"); },
       {false, false}},
      {"a file renamed to a similar name",
       [](const fs::path& d) { fs::rename(d / "beacon.log", d / "Varnel.set~"); },
       {false, false}},
  };
  fs::create_directory(Dir / "waves");
  TFileWatch watch;
  ASSERT_TRUE(watch.Add((Dir / "Varnel.set").string())) << watch.Error();
  ASSERT_TRUE(watch.Add((Dir / "waves" / "cycle.wav").string())) << watch.Error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    c.Do(Dir);
    const TFileWatch::TChanges changes = Woken(watch);
    EXPECT_EQ(changes.Changed, c.Changed);
    EXPECT_FALSE(changes.FolderGone);
  }
}

// A settings file that is a link is edited where the link leads.
TEST_F(FileWatchTest, ALinksTargetIsWatchedInItsOwnFolder) {
  fs::create_directory(Dir / "shared");
  Write(Dir / "shared" / "30m.set", "CY 600\r\n");
  fs::create_directory(Dir / "station");
  fs::create_symlink("../shared/30m.set", Dir / "station" / "Varnel.set");
  TFileWatch watch;
  ASSERT_TRUE(watch.Add((Dir / "station" / "Varnel.set").string())) << watch.Error();
  Write(Dir / "shared" / "40m.set", "CY 600\r\n");
  EXPECT_FALSE(Woken(watch).Any());
  Write(Dir / "shared" / "30m.set", "CY 300\r\n");
  EXPECT_EQ(Woken(watch).Changed, std::vector<bool>{true});
}

// The station's folder removed under the beacon: told, so it can stop. A folder that is not
// there at all cannot be watched, and the reason names it.
TEST_F(FileWatchTest, TheFolderRemovedIsToldAndAMissingFolderNamed) {
  fs::create_directory(Dir / "station");
  Write(Dir / "station" / "Varnel.set", "CY 600\r\n");
  TFileWatch watch;
  ASSERT_TRUE(watch.Add((Dir / "station" / "Varnel.set").string())) << watch.Error();
  fs::remove_all(Dir / "station");
  const TFileWatch::TChanges changes = Woken(watch);
  EXPECT_EQ(changes.Changed, std::vector<bool>{true});
  EXPECT_TRUE(changes.FolderGone);

  TFileWatch missing;
  EXPECT_FALSE(missing.Add((Dir / "none" / "Varnel.set").string()));
  EXPECT_EQ(missing.Error(),
            "cannot watch the folder " + (Dir / "none").string() + ": No such file or directory");
}

}  // namespace
}  // namespace varnel
