// Edge objects: the curtains, doors, thumpables and windows standing on the edges of a square.
#pragma once

#include <cstdint>

namespace lumetra {

struct Square;

/// The kind of object standing on a square edge.
enum class SquareObjectType : uint8_t { Curtain = 0, Door = 1, Thumpable = 2, Window = 3 };

/// Object flag bits. Bit 0x04 means seeThrough for a door, blocksSight for a thumpable or
/// window, and the left edge for a curtain; curtains also use 0x08/0x10/0x20 as edge bits.
enum : uint16_t {
    ObjOpen = 0x01,
    ObjUpEdge = 0x02,
    ObjSeeThrough = 0x04,   // doors
    ObjBlocksSight = 0x04,  // thumpables, windows
    ObjIgnored = 0x08,      // thumpables
    CurtainLeft = 0x04,
    CurtainUp = 0x08,
    CurtainRight = 0x10,
    CurtainDown = 0x20,
};

/// A curtain, door, thumpable or window on one edge of a square. Owned by the `objects` list
/// of its square, or by the state's objectPool while unused.
struct SquareObject {
    const Square* square = nullptr;  ///< the square it was added to (decides which edge it is on)
    SquareObjectType type = SquareObjectType::Curtain;
    uint16_t flags = 0;  ///< bits above; only 0x01..0x20 have an effect
};

/// Object flags as the four squareAdd methods store them. A curtain keeps its 16 edge bits and
/// counts as standing across y when it is on the up or down edge.
uint16_t curtainFlags(int32_t edges, bool open);
uint16_t doorFlags(bool upEdge, bool open, bool seeThrough);
uint16_t thumpableFlags(bool upEdge, bool open, bool blocksSight, bool ignored);
uint16_t windowFlags(bool upEdge, bool open, bool blocksSight);

}  // namespace lumetra
