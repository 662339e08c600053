#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel {

// The one conversion for numbers typed by the user or read from the settings file: leading
// spaces, an optional sign, then decimal digits or hexadecimal digits after "$", "x", "X",
// "0x" or "0X". Anything else (a trailing space too), an empty text or a value outside 32 bits
// gives nothing.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The same with the caller's fallback for a failed conversion.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

}  // namespace varnel
