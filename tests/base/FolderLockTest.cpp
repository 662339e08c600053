#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/FolderLock.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnel-lock-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

// Locks of this kind belong to the open file, not the process: a second taking in the same
// process is refused as another beacon's would be.
TEST_F(FolderLockTest, ASecondBeaconIsToldWhoHoldsTheFolderAndLookingTakesNothing) {
  EXPECT_EQ(FolderLockHolder(Dir), std::nullopt);
  TFolderLockTaking first = TakeFolderLock(Dir);
  ASSERT_TRUE(first.Lock) << first.Error;
  std::ifstream pidFile(Dir / FolderLockName);
  pid_t written = 0;
  pidFile >> written;
  EXPECT_EQ(written, ::getpid());

  const TFolderLockTaking second = TakeFolderLock(Dir);
  EXPECT_FALSE(second.Lock);
  EXPECT_EQ(second.HeldBy, ::getpid());
  EXPECT_EQ(second.Error, "");
  // Looked at many times, the lock is never taken from the holder nor left taken.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FolderLockHolder(Dir), ::getpid());

  first.Lock.reset();
  EXPECT_FALSE(fs::exists(Dir / FolderLockName));
  EXPECT_EQ(FolderLockHolder(Dir), std::nullopt);
  const TFolderLockTaking third = TakeFolderLock(Dir);
  EXPECT_TRUE(third.Lock) << third.Error;
}

// A beacon killed outright leaves its lock file, but the kernel let its lock go.
TEST_F(FolderLockTest, AKilledHoldersLockIsFreeAgain) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const TFolderLockTaking taking = TakeFolderLock(Dir);
    const char said = taking.Lock ? 'y' : 'n';
    (void)!::write(ready[1], &said, 1);
    ::pause();
    ::_exit(0);
  }
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y');
  EXPECT_EQ(FolderLockHolder(Dir), child);
  EXPECT_EQ(TakeFolderLock(Dir).HeldBy, child);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(fs::exists(Dir / FolderLockName));
  EXPECT_EQ(FolderLockHolder(Dir), std::nullopt);
  const TFolderLockTaking taking = TakeFolderLock(Dir);
  ASSERT_TRUE(taking.Lock) << taking.Error;
  ::close(ready[0]);
  ::close(ready[1]);
}

// Bad input: a folder that is not there, and a directory where the lock file goes.
TEST_F(FolderLockTest, AFolderWithoutRoomForTheLockNamesTheFileAndTheReason) {
  const TFolderLockTaking missing = TakeFolderLock((Dir / "gone").string());
  EXPECT_FALSE(missing.Lock);
  EXPECT_EQ(missing.Error,
            (Dir / "gone" / FolderLockName).string() + ": No such file or directory");

  fs::create_directory(Dir / FolderLockName);
  const TFolderLockTaking directory = TakeFolderLock(Dir);
  EXPECT_FALSE(directory.Lock);
  EXPECT_FALSE(directory.HeldBy);
  EXPECT_NE(directory.Error.find((Dir / FolderLockName).string() + ": "), std::string::npos)
      << directory.Error;
  EXPECT_EQ(FolderLockHolder(Dir), std::nullopt);
}

}  // namespace
}  // namespace varnel
