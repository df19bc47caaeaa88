// A dense copy of what the lighting reads of the squares of one level of a window, one element
// per window index (rows of widthSquares), so that sweeps and line walks step through arrays
// instead of chunk slots and scattered square records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra {

struct Square;

/// Bit k of cornerSides stands for the neighbour in NeighbourSlot k.
struct LevelCells {
    std::vector<Square*> squares;      ///< the square at each window position, null where none
    std::vector<int32_t> roomIds;      ///< its roomId
    std::vector<uint8_t> cornerSides;  ///< neighbours that count toward its corner colours
    std::vector<uint8_t> blendSides;   ///< BlendLeft..BlendDown sides it blends toward
    /// The line walks' memo of the step test toward each same-level neighbour: four bits per
    /// NeighbourSlot, the result in the low three and STEP_KNOWN once worked out. A step
    /// depends on the squares within one of the square, so the chunk map forgets the memo
    /// of every square near a chunk that comes or goes (0: nothing known). Filled on the
    /// lighting thread while it owns the map, hence mutable.
    mutable std::vector<uint32_t> steps;
};

/// The bit of a step memo nibble saying the result is known.
constexpr uint32_t STEP_KNOWN = 0x8;

/// Whether the level has its cells (a chunk has reached it).
inline bool hasCells(const LevelCells& cells) {
    return !cells.squares.empty();
}

}  // namespace lumetra
