// Coordinate arithmetic on values from Java is done in 64 bits; results stored in the engine's
// 32-bit coordinate fields wrap (two's complement) instead of overflowing.
#pragma once

#include <cstdint>

namespace lumetra {

inline int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace lumetra
