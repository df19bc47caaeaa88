// Corner colours: each corner the average of the square and up to three same-room neighbours.
#pragma once

#include <cstdint>

namespace lumetra {

struct PlayerState;
struct Square;

void updateVertexLight(PlayerState* state, Square* square);
/// Packs the average colour of corner k from the square and its neighbours a, b, c.
void cornerColour(PlayerState* state, const Square* a, const Square* b, const Square* c,
                  const Square* square, int32_t k);

}  // namespace lumetra
