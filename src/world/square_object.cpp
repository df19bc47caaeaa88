/*
 * Packs the arguments of each edge-object kind into the object flag bits. Bit 0x04 means
 * seeThrough, blocksSight or the left curtain edge, depending on the kind.
 */
#include "world/square_object.h"

namespace lumetra {

uint16_t curtainFlags(int32_t edges, bool open) {
    // A curtain on the up or down edge stands across y. Edges 0x08, open, give 0x08 | 0x02 | 0x01
    // = 0x0B.
    const bool acrossY = (edges & (CurtainUp | CurtainDown)) != 0;
    return static_cast<uint16_t>((acrossY ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (static_cast<uint32_t>(edges) & 0xFFFFu));
}

// A door sets only the open, up-edge and seeThrough bits.
uint16_t doorFlags(bool upEdge, bool open, bool seeThrough) {
    return static_cast<uint16_t>((upEdge ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (seeThrough ? ObjSeeThrough : 0));
}

uint16_t thumpableFlags(bool upEdge, bool open, bool blocksSight, bool ignored) {
    return static_cast<uint16_t>((upEdge ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (blocksSight ? ObjBlocksSight : 0) | (ignored ? ObjIgnored : 0));
}

uint16_t windowFlags(bool upEdge, bool open, bool blocksSight) {
    return static_cast<uint16_t>((upEdge ? ObjUpEdge : 0) | (open ? ObjOpen : 0) |
                                 (blocksSight ? ObjBlocksSight : 0));
}

}  // namespace lumetra
