#pragma once

// What a file name can hold when the program writes or reads it: each kind is made in a
// scratch directory and checked afterwards by the tests of every writer (the wave file, the
// settings at close, Save) and every reader (the settings at start-up, the help file).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/Bytes.h"

namespace varnel {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::WriteBytes;

inline mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A character device at `path`, a node of its own like /dev/null. Never the system's own node
// or a link to it: a writer that wrongly replaced it would break the machine for everyone.
inline void MakeDevice(const fs::path& path) {
  ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0)
      << "cannot make a device node here (the tests run as root)";
}

// A link at `path` to a zero device of its own beside it: reads never end, as with /dev/zero,
// and a writer that wrongly followed the link would not spoil the system's node.
inline void LinkToZeroDevice(const fs::path& path) {
  const fs::path node = path.parent_path() / ("zero-for-" + path.filename().string());
  ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0)
      << "cannot make a device node here (the tests run as root)";
  fs::create_symlink(node.filename(), path);
}

// The temporary names of the program's writers beside `name` (planted or left behind).
inline std::vector<std::string> TemporaryNames(const fs::path& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string entryName = entry.path().filename().string();
    if (entryName.starts_with("." + name + ".")) found.push_back(entryName);
  }
  return found;
}

struct TTargetKind {
  const char* Name;
  bool Written;  // the write goes through; otherwise it is refused and everything stays
  std::function<void(const fs::path& dir, const std::string& name)> Make;
  // After the write; `bytes` is what the writer wrote when it went through.
  std::function<void(const fs::path& dir, const std::string& name, const std::string& bytes)> Check;
};

// The kinds a writer meets at its target, each with what must hold afterwards.
inline std::vector<TTargetKind> TargetKinds() {
  using P = const fs::path&;
  using N = const std::string&;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return {
      {"regular file", true,
       [](P dir, N name) {
         WriteBytes(dir / name, "old");
         fs::permissions(dir / name, fs::perms(0640));
       },
       [](P dir, N name, N bytes) {
         EXPECT_EQ(ReadBytes(dir / name), bytes);
         EXPECT_EQ(ModeOf(dir / name), 0640u);
         EXPECT_TRUE(TemporaryNames(dir, name).empty());
       }},
      {"missing", true, [](P, N) {},
       [mask](P dir, N name, N bytes) {
         EXPECT_EQ(ReadBytes(dir / name), bytes);
         EXPECT_EQ(ModeOf(dir / name), 0666u & ~mask);
         EXPECT_TRUE(TemporaryNames(dir, name).empty());
       }},
      {"directory", false, [](P dir, N name) { fs::create_directory(dir / name); },
       [](P dir, N name, N) {
         EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / name)));
         EXPECT_TRUE(TemporaryNames(dir, name).empty());
       }},
      {"FIFO", false, [](P dir, N name) { ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0); },
       [](P dir, N name, N) {
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / name)));
         EXPECT_TRUE(TemporaryNames(dir, name).empty());
       }},
      {"device", false, [](P dir, N name) { MakeDevice(dir / name); },
       [](P dir, N name, N) {
         EXPECT_TRUE(fs::is_character_file(fs::status(dir / name)));
         EXPECT_TRUE(TemporaryNames(dir, name).empty());
       }},
      {"symbolic link", true,
       [](P dir, N name) {
         fs::create_directory(dir / "real");
         WriteBytes(dir / "real" / "file", "old");
         fs::permissions(dir / "real" / "file", fs::perms(0600));
         fs::create_symlink(fs::path("real") / "file", dir / name);
       },
       [](P dir, N name, N bytes) {
         ASSERT_TRUE(fs::is_symlink(dir / name)) << "the link stays";
         EXPECT_EQ(fs::read_symlink(dir / name), fs::path("real") / "file");
         EXPECT_EQ(ReadBytes(dir / "real" / "file"), bytes);
         EXPECT_EQ(ModeOf(dir / "real" / "file"), 0600u);
         EXPECT_TRUE(TemporaryNames(dir / "real", "file").empty());
       }},
      {"dangling link", true,
       [](P dir, N name) {
         fs::create_directory(dir / "real");
         fs::create_symlink(fs::path("real") / "new", dir / name);
       },
       [](P dir, N name, N bytes) {
         ASSERT_TRUE(fs::is_symlink(dir / name)) << "the link stays";
         EXPECT_EQ(ReadBytes(dir / "real" / "new"), bytes);
       }},
      // Links at the name the old copy used and at one of the writers' own pattern, both to a
      // file the write must not reach.
      {"planted temporary names", true,
       [](P dir, N name) {
         WriteBytes(dir / name, "old");
         WriteBytes(dir / "victim", "victim");
         fs::permissions(dir / "victim", fs::perms(0600));
         fs::create_symlink("victim", dir / ("." + name + ".part"));
         fs::create_symlink("victim", dir / ("." + name + ".varnel-AAAAAA"));
       },
       [](P dir, N name, N bytes) {
         EXPECT_EQ(ReadBytes(dir / name), bytes);
         EXPECT_EQ(ReadBytes(dir / "victim"), "victim");
         EXPECT_EQ(ModeOf(dir / "victim"), 0600u);
         EXPECT_TRUE(fs::is_symlink(dir / ("." + name + ".part")));
         EXPECT_TRUE(fs::is_symlink(dir / ("." + name + ".varnel-AAAAAA")));
       }},
      {"set-user-ID mode", true,
       [](P dir, N name) {
         WriteBytes(dir / name, "old");
         fs::permissions(dir / name, fs::perms(06755));
       },
       [](P dir, N name, N bytes) {
         EXPECT_EQ(ReadBytes(dir / name), bytes);
         EXPECT_EQ(ModeOf(dir / name), 0755u);
       }},
      // A temporary file of a writer killed an hour ago is cleared away by the next write.
      {"stale temporary file", true,
       [](P dir, N name) {
         WriteBytes(dir / name, "old");
         const fs::path stale = dir / ("." + name + ".varnel-Stale1");
         WriteBytes(stale, "half a file");
         const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
       },
       [](P dir, N name, N bytes) {
         EXPECT_EQ(ReadBytes(dir / name), bytes);
         EXPECT_TRUE(TemporaryNames(dir, name).empty());
       }},
  };
}

}  // namespace varnel
