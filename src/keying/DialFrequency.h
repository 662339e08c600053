#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// A rig's dial as operators write it: MHz to the hertz, "10.138700".

inline constexpr std::int64_t MaxDialHz = 100'000'000'000;  // 100 GHz

// The dial in hertz of a frequency in MHz with up to 6 decimals ("10.1387", "7"), above 0 and
// below MaxDialHz; nothing otherwise.
std::optional<std::int64_t> ParseDialMhz(std::string_view text);

// "10.138700".
std::string DialMhzText(std::int64_t hz);

}  // namespace varnel
