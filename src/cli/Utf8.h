#pragma once

#include <string>
#include <string_view>

namespace varnel {

// The engine's Latin-1 texts as UTF-8, for JSON and terminals.
std::string Latin1ToUtf8(std::string_view text);

}  // namespace varnel
