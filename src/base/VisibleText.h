#pragma once

#include <string>
#include <string_view>

namespace varnel {

// A text as a terminal or the journal may safely show it: whole, with every control character
// (NUL, line feed, Escape and the rest of codes 0-31, 127 and 128-159) written \xHH and a
// backslash \\, so nothing that came from a settings file or a device name can end a line, forge
// another (a journal line with a priority of its own) or drive the terminal.
std::string VisibleText(std::string_view text);

}  // namespace varnel
