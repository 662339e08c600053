#pragma once

#include <cstdint>

namespace varnel {

// A 24-bit colour written $BBGGRR.
using TColour = std::uint32_t;

}  // namespace varnel
