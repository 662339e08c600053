#pragma once

#include <cstdint>
#include <string_view>

namespace varnel {

// The 15-bit hash that stands for a full callsign ("PJ4/K1ABC") in a message that has no
// room for it: Bob Jenkins' lookup3 hash of the callsign's characters with 146 as its
// starting value, cut to its low 15 bits. A receiver that has heard the full callsign before
// finds it again from this hash.
std::uint16_t WsprCallHash(std::string_view call);

// Bob Jenkins' lookup3 hash (hashlittle) of `bytes` from `initialValue`, whole.
std::uint32_t Lookup3Hash(std::string_view bytes, std::uint32_t initialValue);

}  // namespace varnel
