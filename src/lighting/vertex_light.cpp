// Corner colours: each of the four corners of a square is the average final colour of the
// square and the up to three neighbours around that corner that are in the same room and not
// cut off by a wall.
#include "lighting/vertex_light.h"

#include "core/numeric.h"
#include "lighting/level_block.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// The neighbour in `slot`, or null when the square's mask blocks the step toward it.
const Square* openNeighbour(const Square* square, int slot, uint32_t bit) {
    return (square->blockMask & bit) != 0 ? nullptr : square->neighbours[slot];
}

uint32_t averageByte(uint32_t sum, int32_t n) {
    const int32_t value = truncToInt32(static_cast<float>(sum) / static_cast<float>(n));
    return uint32_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void updateVertexLight(LevelBlock& work, const Square* square) {
    const Square* upLeft = openNeighbour(square, NUpLeft, stepBit(-1, -1, 0));
    const Square* up = openNeighbour(square, NUp, stepBit(0, -1, 0));
    const Square* upRight = openNeighbour(square, NUpRight, stepBit(1, -1, 0));
    const Square* left = openNeighbour(square, NLeft, stepBit(-1, 0, 0));
    const Square* right = openNeighbour(square, NRight, stepBit(1, 0, 0));
    const Square* downLeft = openNeighbour(square, NDownLeft, stepBit(-1, 1, 0));
    const Square* down = openNeighbour(square, NDown, stepBit(0, 1, 0));
    const Square* downRight = openNeighbour(square, NDownRight, stepBit(1, 1, 0));
    cornerColour(work, upLeft, up, left, square, 0);
    cornerColour(work, up, upRight, right, square, 1);
    cornerColour(work, downRight, down, right, square, 2);
    cornerColour(work, downLeft, down, left, square, 3);
}

void cornerColour(LevelBlock& work, const Square* a, const Square* b, const Square* c,
                  const Square* square, int32_t k) {
    uint32_t red = 0, green = 0, blue = 0;
    int32_t n = 0;
    for (const Square* other : {a, b, c, square}) {
        if (other == nullptr || other->roomId != square->roomId) continue;
        // Neighbours are on the square's level: their colours are in the same block.
        red += work.lightR[other->windowIndex];
        green += work.lightG[other->windowIndex];
        blue += work.lightB[other->windowIndex];
        n += 1;
    }
    const size_t i = square->windowIndex;
    uint8_t* corner = work.corners + CORNERS_BYTES * i + CORNER_BYTES * size_t(k);
    corner[0] = uint8_t(averageByte(red, n));
    corner[1] = uint8_t(averageByte(green, n));
    corner[2] = uint8_t(averageByte(blue, n));
    work.flags[i] |= FlagCornersWritten;
}

}  // namespace lumetra
