// Corner colours: each corner the average of the square and up to three same-room neighbours.
#pragma once

#include <cstdint>

namespace lumetra {

struct LevelBlock;
struct Square;

/// Writes the square's four corner colours into `work`, the working block of its level; the
/// final colours of the level and the square's neighbour links must be in place.
void updateVertexLight(LevelBlock& work, const Square* square);
/// Packs the average colour of corner k from the square and its neighbours a, b, c.
void cornerColour(LevelBlock& work, const Square* a, const Square* b, const Square* c,
                  const Square* square, int32_t k);

}  // namespace lumetra
