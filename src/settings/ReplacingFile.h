#pragma once

#include <string>

namespace varnel {

// Opens a new temporary file beside `path` for writing a file whole before it is renamed over
// `path`, so a failed or interrupted write never leaves a truncated file in its place. The
// temporary file gets the mode of the file it will replace, or a new file's usual mode.
// Returns the descriptor (close-on-exec) and its name in `tempPath`, or -1 with errno set.
int CreateFileBeside(const std::string& path, std::string& tempPath);

}  // namespace varnel
