#pragma once

#include <string>
#include <variant>

namespace varnel {

// What the window's command line asks for. The window has no options of its own beyond these
// two; Qt's own (-platform, -display, -style, ...) are let through to QApplication.
enum class TWindowCommand { Run, Version, Help };

// The line to show on stderr, with a hint where to look.
struct TWindowUsageError {
  std::string Line;
};

// Read before QApplication exists, so that --version and --help need no display and a wrong
// option is refused before the window tries to open one.
std::variant<TWindowCommand, TWindowUsageError> ParseWindowArguments(int argc,
                                                                     const char* const* argv);

std::string WindowVersionText();
std::string WindowUsageText();

}  // namespace varnel
