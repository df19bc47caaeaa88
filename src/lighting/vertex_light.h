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

/// updateVertexLight for every present square of window columns [x0, x0 + columns) and rows
/// [y0, y0 + rows) of a window widthSquares x heightSquares. Inside the window each colour is
/// read and widened once per row of squares whose corners it touches, and kept for the next row.
void updateVertexLightBlock(LevelBlock& work, const LevelCells& cells, int32_t x0, int32_t y0,
                            int32_t columns, int32_t rows, int32_t widthSquares,
                            int32_t heightSquares);

}  // namespace lumetra
