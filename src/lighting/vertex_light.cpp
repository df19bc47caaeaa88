// Corner colours: each of the four corners of a square is the average final colour of the
// square and the up to three neighbours around that corner that are in the same room and not
// cut off by a wall (the cell's cornerSides).
#include "lighting/vertex_light.h"

#include "core/numeric.h"
#include "lighting/level_block.h"
#include "world/level_cells.h"
#include "world/square.h"

namespace lumetra {

namespace {

uint8_t averageByte(uint32_t sum, int32_t n) {
    const int32_t value = truncToInt32(static_cast<float>(sum) / static_cast<float>(n));
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

/// The neighbours around each corner, as NeighbourSlot values: 0 up-left, 1 up-right,
/// 2 down-right, 3 down-left.
constexpr int kCornerSlots[4][3] = {{NUpLeft, NUp, NLeft},
                                    {NUp, NUpRight, NRight},
                                    {NDownRight, NDown, NRight},
                                    {NDownLeft, NDown, NLeft}};

}  // namespace

void updateVertexLight(LevelBlock& work, const LevelCells& cells, size_t i, int32_t widthSquares) {
    const ptrdiff_t w = widthSquares;
    // Window-index offsets of the neighbours, in NeighbourSlot order.
    const ptrdiff_t offsets[8] = {-1, -w - 1, -w, -w + 1, 1, w + 1, w, w - 1};
    const uint8_t sides = cells.cornerSides[i];
    uint8_t* corners = work.corners + CORNERS_BYTES * i;
    for (int k = 0; k < 4; ++k) {
        uint32_t red = work.lightR[i], green = work.lightG[i], blue = work.lightB[i];
        int32_t n = 1;
        for (int slot : kCornerSlots[k]) {
            if ((sides & (1u << slot)) == 0) continue;
            const size_t other = size_t(ptrdiff_t(i) + offsets[slot]);
            red += work.lightR[other];
            green += work.lightG[other];
            blue += work.lightB[other];
            n += 1;
        }
        uint8_t* corner = corners + CORNER_BYTES * size_t(k);
        corner[0] = averageByte(red, n);
        corner[1] = averageByte(green, n);
        corner[2] = averageByte(blue, n);
    }
    work.flags[i] |= FlagCornersWritten;
}

}  // namespace lumetra
