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
#include "world/window_index.h"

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

/// Columns an interior strip takes at a time.
constexpr size_t STRIP_SQUARES = 16;

/// Widens the colours of window columns [x - 1, x + n] of the row starting at window index
/// rowStart into `into`.
inline void widenRow(const uint32_t* light, size_t rowStart, size_t x, size_t n, uint64_t* into) {
    const uint32_t* from = light + (rowStart + x - 1);
    for (size_t k = 0; k < n + 2; ++k) into[k] = widen(from[k]);
}

/// The corners of the present squares of window columns [x0, x1) (at most STRIP_SQUARES) and
/// rows [y0, y1), none on the first or last row or column of a window `w` wide. The widened
/// colours of the rows above (t), of (m) and below (b) a row are kept for the next row.
void interiorStrip(LevelBlock& work, const LevelCells& cells, size_t x0, size_t x1, size_t y0,
                   size_t y1, size_t w) {
    // The arrays in locals: the byte stores of the corners could otherwise be any of them.
    Square* const* squares = cells.squares.data();
    const uint8_t* cornerSides = cells.cornerSides.data();
    const uint32_t* light = work.light;
    uint8_t* corners = work.corners;
    uint8_t* flags = work.flags;
    const size_t n = x1 - x0;
    uint64_t rows[3][STRIP_SQUARES + 2];
    uint64_t* t = rows[0];
    uint64_t* m = rows[1];
    uint64_t* b = rows[2];
    bool slid = false;  // t, m and b hold the rows around the previous row, which was computed
    for (size_t y = y0; y < y1; ++y) {
        const size_t rowStart = y * w;
        const size_t from = rowStart + x0, to = rowStart + x1;
        size_t first = from;
        while (first < to && squares[first] == nullptr) ++first;
        if (first == to) {
            slid = false;
            continue;
        }
        if (slid) {
            uint64_t* spare = t;
            t = m;
            m = b;
            b = spare;
            widenRow(light, rowStart + w, x0, n, b);
        } else {
            widenRow(light, rowStart - w, x0, n, t);
            widenRow(light, rowStart, x0, n, m);
            widenRow(light, rowStart + w, x0, n, b);
        }
        slid = true;
        for (size_t i = first; i < to; ++i) {
            if (squares[i] == nullptr) continue;
            const size_t k = i - from + 1;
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
                                          own + downRight + down + right,
                                          own + downLeft + down + left};
                storeCorners(corners, flags, i, sums, kCornerShares[sides]);
            }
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

void updateVertexLightBlock(LevelBlock& work, const LevelCells& cells, int32_t x0, int32_t y0,
                            int32_t columns, int32_t rows, int32_t widthSquares,
                            int32_t heightSquares) {
    const int32_t x1 = x0 + columns, y1 = y0 + rows;
    if (columns <= 0 || rows <= 0) return;
    const int32_t ix0 = x0 > 1 ? x0 : 1, ix1 = x1 < widthSquares - 1 ? x1 : widthSquares - 1;
    const int32_t iy0 = y0 > 1 ? y0 : 1, iy1 = y1 < heightSquares - 1 ? y1 : heightSquares - 1;
    if (x0 < ix0 || y0 < iy0 || x1 > ix1 || y1 > iy1) {
        // Squares on the window's first or last row or column have neighbours outside it: one
        // square at a time.
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (x >= ix0 && x < ix1 && y >= iy0 && y < iy1) continue;
                const size_t i = windowIndex(x, y, widthSquares);
                if (cells.squares[i] != nullptr) updateVertexLight(work, cells, i, widthSquares);
            }
        }
    }
    if (ix0 >= ix1 || iy0 >= iy1) return;
    for (int32_t x = ix0; x < ix1; x += int32_t(STRIP_SQUARES)) {
        const int32_t end = x + int32_t(STRIP_SQUARES) < ix1 ? x + int32_t(STRIP_SQUARES) : ix1;
        interiorStrip(work, cells, size_t(x), size_t(end), size_t(iy0), size_t(iy1),
                      size_t(widthSquares));
    }
}

}  // namespace lumetra
