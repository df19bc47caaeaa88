// Corner colours: each corner the average of the square and up to three same-room neighbours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetra {

struct LevelBlock;
struct LevelCells;

/// Writes the four corner colours of the square at window index i into `work`, the working
/// block of its level, from the final colours of the square and of the neighbours its cell
/// counts (`cells` are that level's cells). The final colours of the level must be in place.
void updateVertexLight(LevelBlock& work, const LevelCells& cells, size_t i, int32_t widthSquares);

/// updateVertexLight for every present square at window indices [begin, end) of window row y
/// (a window widthSquares x heightSquares). Along the row each colour is read and widened
/// once for the three squares whose corners it touches.
void updateVertexLightRun(LevelBlock& work, const LevelCells& cells, size_t begin, size_t end,
                          int32_t y, int32_t widthSquares, int32_t heightSquares);

}  // namespace lumetra
