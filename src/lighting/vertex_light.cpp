// Corner colours: each of the four corners of a square is the average final colour of the
// square and the up to three neighbours around that corner that are in the same room and not
// cut off by a wall (the cell's cornerSides).
#include "lighting/vertex_light.h"

#include <array>

#include "core/numeric.h"
#include "lighting/level_block.h"
#include "world/level_cells.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// Channel sums of up to four colours (each at most 4 x 255 = 1020) in three 10-bit lanes.
constexpr uint32_t spread(uint32_t colour) {
    return (colour & 0xFFu) | ((colour & 0xFF00u) << 2) | ((colour & 0xFF0000u) << 4);
}

/// average[n - 1][sum]: a channel sum of n colours divided by n in single precision, its integer
/// part clamped to 0..255, for every sum that can occur. Filled at load by the same
/// arithmetic as a division per corner would do, so it gives the same bytes.
using AverageTable = std::array<std::array<uint8_t, 4 * 255 + 1>, 4>;

AverageTable makeAverageTable() {
    AverageTable table{};
    for (int32_t n = 1; n <= 4; ++n) {
        for (uint32_t sum = 0; sum < table[0].size(); ++sum) {
            const int32_t value = truncToInt32(static_cast<float>(sum) / static_cast<float>(n));
            table[size_t(n - 1)][sum] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
    return table;
}

const AverageTable kAverage = makeAverageTable();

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
    uint32_t neighbour[8];  // spread colours of the neighbours that count, 0 for the others
    for (int slot = 0; slot < 8; ++slot) {
        neighbour[slot] =
            (sides & (1u << slot)) != 0 ? spread(work.light[ptrdiff_t(i) + offsets[slot]]) : 0;
    }
    const uint32_t own = spread(work.light[i]);
    uint8_t* corner = work.corners + CORNERS_BYTES * i;
    for (int k = 0; k < 4; ++k, corner += CORNER_BYTES) {
        uint32_t sum = own;
        size_t n = 1;
        for (int slot : kCornerSlots[k]) {
            sum += neighbour[slot];
            n += (sides >> slot) & 1u;
        }
        const auto& average = kAverage[n - 1];
        corner[0] = average[sum & 0x3FFu];
        corner[1] = average[(sum >> 10) & 0x3FFu];
        corner[2] = average[(sum >> 20) & 0x3FFu];
    }
    work.flags[i] |= FlagCornersWritten;
}

}  // namespace lumetra
