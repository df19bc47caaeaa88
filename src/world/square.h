// Square records: one per present square of a chunk, recycled through the state's pools.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "world/square_object.h"

namespace lumetra {

/// Square flag bits (from squareSet); bits 0xE0 are kept as they are.
enum : uint8_t {
    BlendLeft = 0x01,
    BlendUp = 0x02,
    BlendRight = 0x04,
    BlendDown = 0x08,
    LinksUp = 0x10,
};

/// The eight same-level neighbours of a square, in the order the lighting visits them.
enum NeighbourSlot : int {
    NLeft = 0,
    NUpLeft = 1,
    NUp = 2,
    NUpRight = 3,
    NRight = 4,
    NDownRight = 5,
    NDown = 6,
    NDownLeft = 7,
};

/// The blockMask bit of the step toward (dx, dy, dz), each in -1..+1.
constexpr uint32_t stepBit(int dx, int dy, int dz) {
    return 1u << (dx + 3 * dy + 9 * dz + 13);
}

/// One square of the world snapshot. Recycled through the state's pools; a recycled square
/// keeps its old values (objects included) until squareBeginUpdate and squareSet overwrite them.
struct Square {
    int32_t x = 0;           ///< world x [squares]
    int32_t y = 0;           ///< world y [squares]
    int8_t z = 0;            ///< level [0..7]
    uint8_t flags = 0;       ///< blend and linksUp bits
    uint32_t blockMask = 0;  ///< bit dx+3dy+9dz+13 set: the step toward it is blocked
    int32_t buildingId = 0;  ///< compared for equality only
    int32_t roomId = 0;      ///< -1: in no room
    std::vector<std::unique_ptr<SquareObject>> objects;  ///< edge objects, in the order added
};

}  // namespace lumetra
