// Corner colours: each of the four corners of a square is the average final colour of the
// square and the up to three neighbours around that corner that are in the same room and not
// cut off by a wall (the cell's cornerSides).
//
// The averages are integer arithmetic on all three channels at once: a colour widened to three
// 21-bit lanes, the lane sums of up to four colours multiplied by a share of 2048 / n and shifted
// back, which gives every sum divided by n in single precision and truncated (checked below for
// every sum that can occur).
#include "lighting/vertex_light.h"

#include <array>

#include "lighting/level_block.h"
#include "world/level_cells.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// A colour's red, green and blue in lanes at bits 0, 21 and 42.
constexpr uint64_t widen(uint32_t colour) {
    return uint64_t(colour & 0xFFu) | (uint64_t(colour & 0xFF00u) << 13) |
           (uint64_t(colour & 0xFF0000u) << 26);
}

/// The low byte of each lane.
constexpr uint64_t LANE_BYTES = 0xFFull | (0xFFull << 21) | (0xFFull << 42);

/// (sum * kShare[n - 1]) >> 11 is sum / n rounded down for every lane sum of n colours; the
/// products stay below 2^21, so no lane carries into the next.
constexpr uint64_t kShare[4] = {2048, 1024, 683, 512};

/// The lane sums of n colours (kShare[n - 1] = share) divided by n.
constexpr uint64_t average(uint64_t sum, uint64_t share) {
    return ((sum * share) >> 11) & LANE_BYTES;
}

/// Whether the lane arithmetic gives what a division per channel in single precision, truncated,
/// gives, for every sum of n colours.
constexpr bool averagesMatchDivision() {
    for (uint32_t n = 1; n <= 4; ++n) {
        for (uint32_t sum = 0; sum <= 255 * n; ++sum) {
            const uint64_t expected = uint64_t(static_cast<float>(sum) / static_cast<float>(n));
            const uint64_t lanes = sum | (uint64_t(sum) << 21) | (uint64_t(sum) << 42);
            const uint64_t got = average(lanes, kShare[n - 1]);
            if (expected > 255 || got != (expected | (expected << 21) | (expected << 42))) {
                return false;
            }
        }
    }
    return true;
}
static_assert(averagesMatchDivision(), "corner averages must match the division per channel");

/// The neighbours around each corner, as NeighbourSlot values: 0 up-left, 1 up-right,
/// 2 down-right, 3 down-left.
constexpr int kCornerSlots[4][3] = {{NUpLeft, NUp, NLeft},
                                    {NUp, NUpRight, NRight},
                                    {NDownRight, NDown, NRight},
                                    {NDownLeft, NDown, NLeft}};

/// kCornerShares[sides][k]: the share of corner k's average for a cell's cornerSides.
using CornerShares = std::array<std::array<uint16_t, 4>, 256>;

constexpr CornerShares makeCornerShares() {
    CornerShares shares{};
    for (uint32_t sides = 0; sides < 256; ++sides) {
        for (int k = 0; k < 4; ++k) {
            uint32_t n = 1;
            for (int slot : kCornerSlots[k]) n += (sides >> slot) & 1u;
            shares[sides][size_t(k)] = uint16_t(kShare[n - 1]);
        }
    }
    return shares;
}

constexpr CornerShares kCornerShares = makeCornerShares();

/// Stores one corner's averaged lanes as red, green, blue bytes.
inline void storeCorner(uint8_t* corner, uint64_t lanes) {
    corner[0] = uint8_t(lanes);
    corner[1] = uint8_t(lanes >> 21);
    corner[2] = uint8_t(lanes >> 42);
}

/// Writes the four corners of square i (into a block's corners and flags) from the lane sums
/// around each.
inline void storeCorners(uint8_t* corners, uint8_t* flags, size_t i, const uint64_t sums[4],
                         const std::array<uint16_t, 4>& shares) {
    uint8_t* corner = corners + CORNERS_BYTES * i;
    for (size_t k = 0; k < 4; ++k) {
        storeCorner(corner + CORNER_BYTES * k, average(sums[k], shares[k]));
    }
    flags[i] |= FlagCornersWritten;
}

/// A lane mask keeping a neighbour's colour when bit `slot` of sides is set.
inline uint64_t counted(uint8_t sides, int slot) {
    return uint64_t(0) - uint64_t((sides >> slot) & 1u);
}

/// Squares an interior run takes at a time.
constexpr size_t RUN_SQUARES = 16;

/// The corners of the present squares at window indices [from, to), at most RUN_SQUARES of them,
/// none in the first or last row or column of a window `w` wide.
void interiorRun(LevelBlock& work, const LevelCells& cells, size_t from, size_t to, size_t w) {
    // The arrays in locals: the byte stores of the corners could otherwise be any of them.
    Square* const* squares = cells.squares.data();
    const uint8_t* cornerSides = cells.cornerSides.data();
    uint8_t* corners = work.corners;
    uint8_t* flags = work.flags;
    size_t first = from;
    while (first < to && squares[first] == nullptr) ++first;
    if (first == to) return;
    // The widened colours of the rows above (t), of (m) and below (b) the run, one column more
    // on each side: square i's column is i - first + 1.
    uint64_t t[RUN_SQUARES + 2], m[RUN_SQUARES + 2], b[RUN_SQUARES + 2];
    const size_t columns = to - first + 2;
    const uint32_t* above = work.light + (first - 1 - w);
    const uint32_t* row = work.light + (first - 1);
    const uint32_t* below = work.light + (first - 1 + w);
    for (size_t k = 0; k < columns; ++k) {
        t[k] = widen(above[k]);
        m[k] = widen(row[k]);
        b[k] = widen(below[k]);
    }
    for (size_t i = first; i < to; ++i) {
        if (squares[i] == nullptr) continue;
        const size_t k = i - first + 1;
        const uint8_t sides = cornerSides[i];
        if (sides == 0xFF) {
            // Every neighbour counts (open ground, the inside of a room): four colours each,
            // from the sums of the columns above and below the corners.
            const uint64_t upLeft = t[k - 1] + m[k - 1], up = t[k] + m[k],
                           upRight = t[k + 1] + m[k + 1];
            const uint64_t downLeft = m[k - 1] + b[k - 1], down = m[k] + b[k],
                           downRight = m[k + 1] + b[k + 1];
            uint8_t* corner = corners + CORNERS_BYTES * i;
            storeCorner(corner, average(upLeft + up, kShare[3]));
            storeCorner(corner + CORNER_BYTES, average(up + upRight, kShare[3]));
            storeCorner(corner + 2 * CORNER_BYTES, average(down + downRight, kShare[3]));
            storeCorner(corner + 3 * CORNER_BYTES, average(downLeft + down, kShare[3]));
            flags[i] |= FlagCornersWritten;
        } else {
            const uint64_t own = m[k];
            const uint64_t left = m[k - 1] & counted(sides, NLeft);
            const uint64_t upLeft = t[k - 1] & counted(sides, NUpLeft);
            const uint64_t up = t[k] & counted(sides, NUp);
            const uint64_t upRight = t[k + 1] & counted(sides, NUpRight);
            const uint64_t right = m[k + 1] & counted(sides, NRight);
            const uint64_t downRight = b[k + 1] & counted(sides, NDownRight);
            const uint64_t down = b[k] & counted(sides, NDown);
            const uint64_t downLeft = b[k - 1] & counted(sides, NDownLeft);
            const uint64_t sums[4] = {own + upLeft + up + left, own + up + upRight + right,
                                      own + downRight + down + right, own + downLeft + down + left};
            storeCorners(corners, flags, i, sums, kCornerShares[sides]);
        }
    }
}

}  // namespace

void updateVertexLight(LevelBlock& work, const LevelCells& cells, size_t i, int32_t widthSquares) {
    const ptrdiff_t w = widthSquares;
    // Window-index offsets of the neighbours, in NeighbourSlot order.
    const ptrdiff_t offsets[8] = {-1, -w - 1, -w, -w + 1, 1, w + 1, w, w - 1};
    const uint8_t sides = cells.cornerSides[i];
    uint64_t neighbour[8];  // widened colours of the neighbours that count, 0 for the others
    for (int slot = 0; slot < 8; ++slot) {
        neighbour[slot] =
            (sides & (1u << slot)) != 0 ? widen(work.light[ptrdiff_t(i) + offsets[slot]]) : 0;
    }
    const uint64_t own = widen(work.light[i]);
    uint64_t sums[4];
    for (int k = 0; k < 4; ++k) {
        uint64_t sum = own;
        for (int slot : kCornerSlots[k]) sum += neighbour[slot];
        sums[k] = sum;
    }
    storeCorners(work.corners, work.flags, i, sums, kCornerShares[sides]);
}

void updateVertexLightRun(LevelBlock& work, const LevelCells& cells, size_t begin, size_t end,
                          int32_t y, int32_t widthSquares, int32_t heightSquares) {
    const auto one = [&](size_t i) {
        if (cells.squares[i] != nullptr) updateVertexLight(work, cells, i, widthSquares);
    };
    if (begin >= end) return;
    const size_t w = size_t(widthSquares);
    if (y <= 0 || y >= heightSquares - 1) {
        // The first and last rows have neighbours outside the window: one square at a time.
        for (size_t i = begin; i < end; ++i) one(i);
        return;
    }
    const size_t rowStart = size_t(y) * w;
    if (begin == rowStart) one(begin++);
    const bool lastOnEdge = end == rowStart + w && end > begin;
    if (lastOnEdge) --end;

    for (size_t from = begin; from < end; from += RUN_SQUARES) {
        interiorRun(work, cells, from, from + RUN_SQUARES < end ? from + RUN_SQUARES : end, w);
    }
    if (lastOnEdge) one(end);
}

}  // namespace lumetra
