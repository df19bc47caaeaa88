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
};

/// Whether the level has its cells (a chunk has reached it).
inline bool hasCells(const LevelCells& cells) {
    return !cells.squares.empty();
}

}  // namespace lumetra
