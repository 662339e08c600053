#pragma once

#include <string>

namespace varnel {

// A file written whole beside the one it replaces and moved into its place only once every
// byte is on the disk, so a failed or interrupted write never leaves a truncated file there.
// Used for every file the program writes: the wave file, the settings file and Save's copies.
//
// - Something other than a regular file at the path (a directory, a FIFO, a device) is refused
//   and left alone.
// - A symbolic link is followed: the file it leads to is replaced and the link stays.
// - The new file is made exclusively under an unpredictable name, so a name planted beside the
//   target cannot redirect the write. Where the file system allows it the file has no name at
//   all until it is complete, so a killed process leaves nothing behind; otherwise it is named
//   ".<target>.varnel-XXXXXX", and such files left by a killed process are removed at the next
//   write beside the same target.
// - The new file takes the permission bits and, where the system allows, the owner of the file
//   it replaces (never the set-user-ID, set-group-ID or sticky bits); a new target gets the
//   usual mode for new files.
class TReplacingFile {
 public:
  explicit TReplacingFile(std::string path);
  ~TReplacingFile();  // discards an uncommitted file
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Looks at what is at the path and makes the new file. False, with the reason, when the path
  // holds something other than a regular file or the new file cannot be made.
  bool Open();
  // Where the bytes go (close-on-exec); -1 when not open.
  int Descriptor() const { return Fd; }
  // Records a failure of the caller's own writes (an errno value); the first one counts.
  void Fail(int error);
  // Puts the file on the disk, closes it and moves it into place. False on failure: the new
  // file is gone and the target is as it was.
  bool Commit();
  // Closes and removes the new file; the target stays as it was.
  void Discard();

  bool Failed() const { return !FailureText.empty(); }
  // The first failure in words ("Is a directory", "No space left on device").
  const std::string& Reason() const { return FailureText; }
  // The failure happened when the file was closed (the data may have been written).
  bool CloseFailed() const { return CloseError; }
  // The file that is replaced: the path itself, or where its symbolic links lead.
  const std::string& Target() const { return TargetPath; }

 private:
  void FailWith(std::string reason);
  bool MakeUnnamed(const std::string& dir);
  bool MakeNamed(const std::string& dir);
  bool NameUnnamed();

  std::string Path;
  std::string TargetPath;
  std::string TempPath;  // the new file's name while it has one
  std::string Dir;
  std::string Name;  // the target's file name
  int Fd = -1;
  bool Unnamed = false;
  std::string FailureText;
  bool CloseError = false;
};

// True when both names lead to one existing file (the same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Copies the regular file `from` onto `to` through a TReplacingFile. Returns what went wrong,
// naming the file at fault ("<file>: <reason>"); empty on success.
std::string CopyFileReplacing(const std::string& from, const std::string& to);

}  // namespace varnel
