// The results of one level for one window: per-square arrays indexed by window index, and the
// contribution lists of the squares that have any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/result_flags.h"
#include "lighting/contributions.h"

namespace lumetra {

/// Bits of a block's flags beyond the three the queries report.
enum BlockFlag : uint8_t {
    FlagCornersWritten = 0x08,  ///< the corner colours have been written at least once
    FlagRoomLit = 0x10,         ///< inside a room light that is on for the player (relight scratch)
};

/// Bytes of a corner colour (red, green, blue) and of a square's four corners.
constexpr size_t CORNER_BYTES = 3;
constexpr size_t CORNERS_BYTES = 4 * CORNER_BYTES;

/// The results of one level. Exchanging two blocks exchanges the origin, the buffers and the
/// contribution store, never contents. Every buffer has widthSquares * heightSquares elements;
/// the element of world square (x, y) is at (y - originY) * widthSquares + (x - originX).
/// A block without storage (a level no pass has used yet) reads as all zeros.
struct LevelBlock {
    int64_t originX = 0;  ///< world square of element 0 (64 bits: see ChunkMap)
    int64_t originY = 0;
    size_t squares = 0;         ///< elements of each buffer; 0 before the level is used
    uint8_t* flags = nullptr;   ///< result flags and BlockFlag bits
    uint32_t* light = nullptr;  ///< final colour: red | green << 8 | blue << 16
    uint8_t* rawR = nullptr;    ///< light from sources, saturating [0..255]
    uint8_t* rawG = nullptr;
    uint8_t* rawB = nullptr;
    float* darkMulti = nullptr;        ///< current darkness multiplier
    float* targetDarkMulti = nullptr;  ///< value darkMulti moves toward
    uint8_t* corners = nullptr;        ///< corner k's red, green, blue at CORNERS_BYTES * i + 3k
    uint32_t* lists = nullptr;         ///< the square's record in `contributions`, 0 for none
    ContributionStore contributions;

    struct FreeStorage {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, FreeStorage> storage;  ///< the one allocation behind every buffer
};

/// Bytes one square costs in one block's buffers (the contribution store comes on top).
constexpr size_t LEVEL_BYTES_PER_SQUARE =
    1 + sizeof(uint32_t) + 3 + 2 * sizeof(float) + CORNERS_BYTES + sizeof(uint32_t);

/// A colour packed as the queries report it: red | green << 8 | blue << 16.
constexpr uint32_t packColour(uint32_t red, uint32_t green, uint32_t blue) {
    return red | (green << 8) | (blue << 16);
}
/// Channel 0 (red), 1 (green) or 2 (blue) of a packed colour.
constexpr uint8_t colourChannel(uint32_t colour, int channel) {
    return uint8_t(colour >> (8 * channel));
}

/// Gives a block zeroed buffers for `squares` elements (origin unchanged). Nothing changes
/// when the allocation fails.
void allocateLevelBlock(LevelBlock& block, size_t squares);
/// Exchanges origin, buffers and contributions of two blocks.
void swapLevelBlocks(LevelBlock& a, LevelBlock& b);
/// Bytes the block holds: buffers and the capacity of its contribution store.
size_t levelBlockBytes(const LevelBlock& block);
/// A block of one square whose every value is zero: what any square of a block without
/// buffers reads as (element 0).
const LevelBlock& zeroLevelBlock();

/// The packed colour of corner k (0..3) as the queries report it: red | green << 8 |
/// blue << 16 | 255 << 24 once written, 0 before.
inline uint32_t cornerColourAt(const LevelBlock& block, size_t i, int k) {
    if ((block.flags[i] & FlagCornersWritten) == 0) return 0;
    const uint8_t* c = block.corners + CORNERS_BYTES * i + CORNER_BYTES * size_t(k);
    return uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16) | 0xFF000000u;
}

/// Entries in list `which` of square i.
inline int32_t contributionCount(const LevelBlock& block, size_t i, ContributionList which) {
    return contributionCount(block.contributions, block.lists[i], which);
}

}  // namespace lumetra
