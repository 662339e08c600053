/*
 * Checks which folder the program works in, depending on where it was started. The first two tests
 * give hand-filled TStartFolder values with made-up paths to ChooseWorkFolder and DataFolder. The
 * fixture tests run the real sequence: they change the current folder inside a temporary tree,
 * describe it with ReadStartFolder and pass that to EnterWorkFolder, which makes and enters the
 * data folder if it is chosen.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/WorkFolder.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

TEST(WorkFolder, ChosenFromTheStartFolder) {
  const std::optional<std::string> unset;
  // The start folder is kept if it holds settings, or if it is writable and not the home folder.
  // Otherwise the data folder is used, so a writable home without settings gives
  // /home/op/.local/share/varnel.
  struct TCase {
    const char* Why;
    bool Writable, IsHome, HoldsSettings;
    std::optional<std::string> Xdg;
    std::string Expected;
  };
  const std::string data = "/home/op/.local/share/varnel";
  const TCase cases[] = {
      {"its own folder, as always", true, false, false, unset, "/srv/beacon"},
      {"its own folder with settings", true, false, true, unset, "/srv/beacon"},
      {"home without settings: the menu's start", true, true, false, unset, data},
      {"home with a beacon's settings stays a beacon's folder", true, true, true, unset,
       "/srv/beacon"},
      {"a folder it cannot write to", false, false, false, unset, data},
      {"settings in a folder it cannot write to are still that beacon's", false, false, true, unset,
       "/srv/beacon"},
      {"XDG_DATA_HOME is used when absolute", false, false, false, "/data", "/data/varnel"},
      {"XDG_DATA_HOME relative is ignored", true, true, false, "rel/data", data},
      {"XDG_DATA_HOME empty is ignored", true, true, false, "", data},
      {"XDG_DATA_HOME does not move a writable own folder", true, false, false, "/data",
       "/srv/beacon"},
  };
  for (const TCase& c : cases) {
    TStartFolder start;
    start.CurrentDir = "/srv/beacon";
    start.Writable = c.Writable;
    start.IsHome = c.IsHome;
    start.HoldsSettings = c.HoldsSettings;
    start.Home = "/home/op";
    start.XdgDataHome = c.Xdg;
    const TWorkFolder chosen = ChooseWorkFolder(start);
    EXPECT_EQ(chosen.Dir, c.Expected) << c.Why;
    // The flag follows from the path: a row that expects anything but the start folder expects the
    // data folder.
    EXPECT_EQ(chosen.DataFolder, c.Expected != "/srv/beacon") << c.Why;
  }
}

TEST(WorkFolder, WithoutAnyDataHomeTheWindowStaysWhereItStarted) {
  TStartFolder start;
  start.CurrentDir = "/";
  start.Writable = false;
  // An empty home and a relative XDG_DATA_HOME leave nothing to build a data folder on, so the
  // start folder is kept although it cannot be written to.
  start.Home = "";
  start.XdgDataHome = "relative";
  EXPECT_EQ(DataFolder(start.Home, start.XdgDataHome), "");
  EXPECT_EQ(ChooseWorkFolder(start).Dir, "/");
  EXPECT_FALSE(ChooseWorkFolder(start).DataFolder);
}

// The real process: HOME, XDG_DATA_HOME and the current folder are set for each case and put
// back afterwards.
class StartFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable buffer and not a literal.
    std::string pattern = (fs::temp_directory_path() / "varnel-folder-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    Before = fs::current_path();
    // Both values must be saved before the calls below overwrite them.
    Save("HOME", OldHome);
    Save("XDG_DATA_HOME", OldXdg);
    ::setenv("HOME", (Dir / "home").c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    fs::create_directories(Dir / "home");
    fs::create_directories(Dir / "beacon");
  }
  void TearDown() override {
    // The process leaves the tree before it is removed, or its current folder would be a deleted
    // one.
    fs::current_path(Before);
    Restore("HOME", OldHome);
    Restore("XDG_DATA_HOME", OldXdg);
    fs::remove_all(Dir);
  }
  // An unset variable leaves the optional empty, which lets Restore tell it from one set to an
  // empty string. The value is copied because a later setenv may invalidate what getenv points to.
  static void Save(const char* name, std::optional<std::string>& into) {
    if (const char* value = std::getenv(name)) into = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  fs::path Dir, Before;
  std::optional<std::string> OldHome, OldXdg;
};

TEST_F(StartFolder, FromHomeTheDataFolderIsMadePrivateAndEntered) {
  fs::current_path(Dir / "home");
  const TStartFolder start = ReadStartFolder();
  EXPECT_TRUE(start.IsHome);
  EXPECT_TRUE(start.Writable);
  EXPECT_FALSE(start.HoldsSettings);

  const TEnteredFolder entered = EnterWorkFolder(start);
  // SetUp unsets XDG_DATA_HOME, so the path is built from HOME.
  const fs::path data = Dir / "home/.local/share/varnel";
  EXPECT_EQ(entered.Problem, "");
  EXPECT_EQ(entered.Dir, data.string());
  // equivalent compares the folders themselves, so a symbolic link in the temporary path does not
  // matter.
  EXPECT_TRUE(fs::equivalent(fs::current_path(), data));
  struct stat info {};
  ASSERT_EQ(::stat(data.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The second start finds it and leaves an operator's own permissions alone.
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // The first EnterWorkFolder moved the process into the data folder, so it must go back home for
  // the second start to begin there.
  fs::current_path(Dir / "home");
  EXPECT_EQ(EnterWorkFolder(ReadStartFolder()).Dir, data.string());
  ASSERT_EQ(::stat(data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
}

TEST_F(StartFolder, HomeWithSettingsAndOwnFoldersStayPut) {
  // This one file makes home count as a beacon's folder. The beacon folder below needs none, being
  // writable and not home.
  std::ofstream(Dir / "home/Varnel.set") << "CY 60\r\n";
  fs::current_path(Dir / "home");
  EXPECT_EQ(EnterWorkFolder(ReadStartFolder()).Dir, (Dir / "home").string());

  fs::current_path(Dir / "beacon");
  EXPECT_EQ(EnterWorkFolder(ReadStartFolder()).Dir, (Dir / "beacon").string());
  EXPECT_FALSE(fs::exists(Dir / "home/.local")) << "nothing made for a folder not used";
}

TEST_F(StartFolder, AReadOnlyFolderGivesTheDataFolder) {
  const fs::path readOnly = Dir / "cdrom";
  fs::create_directories(readOnly);
  // Root passes ordinary permission bits, so only a read-only mount makes the folder unwritable
  // for it as well.
  if (::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root)";
  fs::current_path(readOnly);
  const TStartFolder start = ReadStartFolder();
  const TEnteredFolder entered = EnterWorkFolder(start);
  // A mount cannot be detached while it is a process's current folder, so the test steps out
  // first. The results were taken before that and are checked after the unmount.
  fs::current_path(Dir);
  ::umount(readOnly.c_str());
  EXPECT_FALSE(start.Writable);
  EXPECT_EQ(entered.Dir, (Dir / "home/.local/share/varnel").string());
}

TEST_F(StartFolder, ADataFolderThatCannotBeMadeLeavesTheWindowWhereItStarted) {
  // No folder can be made below a regular file, not even by root. The path is absolute, so it is
  // accepted as the data home and the failure comes only when the folder is made.
  std::ofstream(Dir / "blocker") << "a file where the data home should be";
  ::setenv("XDG_DATA_HOME", (Dir / "blocker").c_str(), 1);
  fs::current_path(Dir / "home");
  const TEnteredFolder entered = EnterWorkFolder(ReadStartFolder());
  EXPECT_EQ(entered.Dir, (Dir / "home").string());
  EXPECT_NE(entered.Problem.find((Dir / "blocker/varnel").string()), std::string::npos)
      << entered.Problem;
  EXPECT_TRUE(fs::equivalent(fs::current_path(), Dir / "home"));
}

}  // namespace
}  // namespace varnel
