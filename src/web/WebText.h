#pragma once

#include <string>
#include <string_view>

namespace varnel {

// A text as the web shows it: every control character (codes 0-31 and 127, and 128-159 written
// in UTF-8) as \xHH in lower-case hexadecimal, everything else as it is. Backslashes stay, so a
// text the beacon's log already wrote this way comes through unchanged.
std::string ShowControlBytes(std::string_view text);

}  // namespace varnel
