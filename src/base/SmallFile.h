#pragma once

#include <cstddef>
#include <string>

namespace varnel {

// The settings file holds 45 short lines and the help file a page of HTML; anything larger is
// not one of them (a link to /dev/zero, a log file in the wrong place).
constexpr std::size_t SmallFileLimit = 1 << 20;  // bytes

enum class TReadFailure {
  None,        // the whole file was read
  Missing,     // there is no file of that name
  Directory,   // the name is a directory
  NotRegular,  // a FIFO, a device or a socket
  TooLarge,    // longer than the limit; Bytes holds the first `limit` bytes
  System,      // the system refused the open or a read
};

struct TSmallFile {
  std::string Bytes;  // what was read before any failure
  TReadFailure Failure = TReadFailure::None;
  std::string Reason;  // the failure in words ("Is a directory"), empty without one
  // "Cannot read "Varnel.set": Is a directory", empty when the whole file was read.
  std::string Error;
};

// Reads a small regular file whole without ever waiting: a FIFO, a device or a directory in the
// file's place is refused before anything is read (a device is not even opened, since opening
// a serial port raises its control lines), a file longer than `limit` gives its first `limit`
// bytes, and an interrupted read is taken up again.
TSmallFile ReadSmallFile(const std::string& path, std::size_t limit = SmallFileLimit);

}  // namespace varnel
