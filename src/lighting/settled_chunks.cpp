#include "lighting/settled_chunks.h"

#include <cstring>

#include "core/result_flags.h"
#include "world/window_index.h"

namespace lumetra {

namespace {

/// The window columns [x0, x1) and rows [y0, y1) of a chunk and the ring of squares around it
/// that lies in the window.
struct RingedChunk {
    int32_t x0, x1, y0, y1;
};

RingedChunk ringedChunk(int32_t x0, int32_t y0, int32_t widthSquares, int32_t heightSquares) {
    return {
        x0 > 0 ? x0 - 1 : 0, x0 + CHUNK_SIZE < widthSquares ? x0 + CHUNK_SIZE + 1 : widthSquares,
        y0 > 0 ? y0 - 1 : 0, y0 + CHUNK_SIZE < heightSquares ? y0 + CHUNK_SIZE + 1 : heightSquares};
}

/// A float's bits.
inline uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// Squares of a chunk row with the ring's square on either side.
constexpr size_t RINGED_ROW = size_t(CHUNK_SIZE) + 2;

/// The bits that differ between the n elements at a and those at b, OR-ed together a word of
/// 8 bytes at a time (the last word overlapping the one before when the size is not a multiple
/// of 8): zero when every byte is the same.
template <class T>
uint64_t differingBits(const T* a, const T* b, size_t n) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    const size_t bytes = n * sizeof(T);
    const auto word = [](const unsigned char* p) {
        uint64_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    uint64_t differ = 0;
    if (bytes == RINGED_ROW * sizeof(T)) {
        // A chunk row with the ring's square on either side, the most common: the same words,
        // their number known here.
        constexpr size_t last = RINGED_ROW * sizeof(T) - sizeof(uint64_t);
        for (size_t k = 0; k < last; k += sizeof(uint64_t)) differ |= word(x + k) ^ word(y + k);
        return differ | (word(x + last) ^ word(y + last));
    }
    if (bytes < sizeof(uint64_t)) {
        for (size_t k = 0; k < bytes; ++k) differ |= uint64_t(x[k] ^ y[k]);
        return differ;
    }
    size_t k = 0;
    for (; k + sizeof(uint64_t) <= bytes; k += sizeof(uint64_t)) {
        differ |= word(x + k) ^ word(y + k);
    }
    if (k < bytes) {
        const size_t last = bytes - sizeof(uint64_t);
        differ |= word(x + last) ^ word(y + last);
    }
    return differ;
}

/// A flag's bit in every byte of a word.
constexpr uint64_t inEveryByte(uint8_t flag) {
    return uint64_t(flag) * 0x0101010101010101ull;
}

}  // namespace

/// Every change of the map counts one in its version: a scroll, a teleport, a chunk installed in
/// the window. A scroll by one chunk empties the line it brings in, so each chunk in that line
/// now was installed after it: when the version moved by no more than one and those
/// installations, no other change happened, and every other chunk is the one that stood a
/// chunk further on in the last pass, with its squares and their cells (moved with it).
WindowMove windowMove(const ChunkMap& map, const PassInputs& now, const PassInputs& last) {
    WindowMove move;
    const int64_t dx = map.originX - last.originX;
    const int64_t dy = map.originY - last.originY;
    const uint32_t changes = now.worldVersion - last.worldVersion;
    if (dx == 0 && dy == 0) {
        move.known = changes == 0;
        return move;
    }
    const bool across = (dx == CHUNK_SIZE || dx == -CHUNK_SIZE) && dy == 0;
    const bool along = (dy == CHUNK_SIZE || dy == -CHUNK_SIZE) && dx == 0;
    if (!across && !along) return move;
    move.x = int32_t(dx / CHUNK_SIZE);
    move.y = int32_t(dy / CHUNK_SIZE);
    // The line brought in: the last column or row when the origin grew, the first otherwise.
    uint32_t installed = 0;
    if (across) {
        const int32_t cx = move.x > 0 ? map.widthChunks - 1 : 0;
        for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
            installed += chunkAt(map, cx, cy) != nullptr;
        }
    } else {
        const int32_t cy = move.y > 0 ? map.heightChunks - 1 : 0;
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
            installed += chunkAt(map, cx, cy) != nullptr;
        }
    }
    move.known = changes == 1 + installed;
    return move;
}

/// Whether the chunk in map column cx, row cy and the chunks around it stood a move further on
/// in the last pass's window, and only they: a chunk beside the line brought in, or along the
/// edge the window left, has other squares around it (its cells' sides were worked out again).
bool movedWhole(const ChunkMap& map, const WindowMove& move, int32_t cx, int32_t cy) {
    const auto inside = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < map.widthChunks && y < map.heightChunks;
    };
    for (int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (int32_t x = cx - 1; x <= cx + 1; ++x) {
            if (inside(x, y) != inside(x + move.x, y + move.y)) return false;
        }
    }
    return true;
}

/// Whether the darkness step of the chunk at window (x0, y0) on a level reads the targets and
/// Seen flags it read in the pass that published the level's results: those of the chunk's
/// present squares and of the present squares around it (their blend neighbours), bit for bit.
/// A square's published values are `shift` elements on from its window index (modulo 2^n: the
/// window scrolled by whole chunks since; 0 when it did not).
bool sameGoals(const LevelBlock& work, const LevelBlock& published, const LevelCells& cells,
               int32_t x0, int32_t y0, int32_t widthSquares, int32_t heightSquares, size_t shift) {
    const RingedChunk area = ringedChunk(x0, y0, widthSquares, heightSquares);
    const size_t n = size_t(area.x1 - area.x0);
    // Mostly every value of the area is as published, present square or not: compared without
    // looking at the squares first.
    uint64_t differ = 0;
    for (int32_t y = area.y0; y < area.y1; ++y) {
        const size_t from = windowIndex(area.x0, y, widthSquares);
        const size_t o = from + shift;
        differ |= differingBits(work.targetDarkMulti + from, published.targetDarkMulti + o, n);
        differ |= differingBits(work.flags + from, published.flags + o, n) & inEveryByte(FlagSeen);
    }
    if (differ == 0) return true;
    Square* const* squares = cells.squares.data();
    for (int32_t y = area.y0; y < area.y1; ++y) {
        const size_t from = windowIndex(area.x0, y, widthSquares);
        for (size_t i = from; i < from + n; ++i) {
            if (squares[i] == nullptr) continue;
            const size_t o = i + shift;
            if (bitsOf(work.targetDarkMulti[i]) != bitsOf(published.targetDarkMulti[o]) ||
                ((work.flags[i] ^ published.flags[o]) & FlagSeen) != 0) {
                return false;
            }
        }
    }
    return true;
}

/// Whether the light from sources of every square of the chunk at window (x0, y0) on a level,
/// present or not, is the published one (the darkness step reads a square's own; `shift` as
/// for sameGoals).
bool sameRaw(const LevelBlock& work, const LevelBlock& published, int32_t x0, int32_t y0,
             int32_t widthSquares, size_t shift) {
    uint64_t differ = 0;
    for (int32_t y = y0; y < y0 + CHUNK_SIZE; ++y) {
        const size_t row = windowIndex(x0, y, widthSquares);
        const size_t o = row + shift;
        differ |= differingBits(work.rawR + row, published.rawR + o, size_t(CHUNK_SIZE));
        differ |= differingBits(work.rawG + row, published.rawG + o, size_t(CHUNK_SIZE));
        differ |= differingBits(work.rawB + row, published.rawB + o, size_t(CHUNK_SIZE));
    }
    return differ == 0;
}

/// Whether the final colours of the present squares in the ring around the chunk at window
/// (x0, y0) on a level are the published ones (`shift` as for sameGoals).
bool sameColoursAround(const LevelBlock& work, const LevelBlock& published, const LevelCells& cells,
                       int32_t x0, int32_t y0, int32_t widthSquares, int32_t heightSquares,
                       size_t shift) {
    const RingedChunk area = ringedChunk(x0, y0, widthSquares, heightSquares);
    // The squares of the ring: rows above and below (corners included), columns left and right.
    int32_t rows[2] = {-1, -1}, columns[2] = {-1, -1};
    if (area.y0 < y0) rows[0] = area.y0;
    if (area.y1 > y0 + CHUNK_SIZE) rows[1] = area.y1 - 1;
    if (area.x0 < x0) columns[0] = area.x0;
    if (area.x1 > x0 + CHUNK_SIZE) columns[1] = area.x1 - 1;
    // Mostly every one of them is as published, present square or not.
    uint64_t differ = 0;
    for (int32_t y : rows) {
        if (y < 0) continue;
        const size_t from = windowIndex(area.x0, y, widthSquares);
        differ |= differingBits(work.light + from, published.light + (from + shift),
                                size_t(area.x1 - area.x0));
    }
    for (int32_t x : columns) {
        if (x < 0) continue;
        for (int32_t y = y0; y < y0 + CHUNK_SIZE; ++y) {
            const size_t i = windowIndex(x, y, widthSquares);
            differ |= work.light[i] ^ published.light[i + shift];
        }
    }
    if (differ == 0) return true;
    Square* const* squares = cells.squares.data();
    const auto same = [&](int32_t x, int32_t y) {
        const size_t i = windowIndex(x, y, widthSquares);
        return squares[i] == nullptr || work.light[i] == published.light[i + shift];
    };
    for (int32_t y : rows) {
        for (int32_t x = area.x0; x < area.x1 && y >= 0; ++x) {
            if (!same(x, y)) return false;
        }
    }
    for (int32_t x : columns) {
        for (int32_t y = y0; y < y0 + CHUNK_SIZE && x >= 0; ++y) {
            if (!same(x, y)) return false;
        }
    }
    return true;
}

/// Copies the final colours of the present squares of the chunk at window (x0, y0) on a level
/// from the published results. Returns whether their multipliers, carried over as published,
/// are all finite: the step replaces one that is not, even at its goal. (When one is not, the
/// darkness step writes every final colour again.) `shift` as for sameGoals.
bool keepFinalColours(LevelBlock& work, const LevelBlock& published, const uint16_t* presence,
                      int32_t x0, int32_t y0, int32_t widthSquares, size_t shift) {
    constexpr uint32_t EXPONENT = 0x7F800000u;  // all ones: infinite or not a number
    uint32_t nonFinite = 0;
    for (int32_t y = y0; y < y0 + CHUNK_SIZE; ++y) {
        const size_t row = windowIndex(x0, y, widthSquares);
        uint32_t present = presence[row / size_t(CHUNK_SIZE)];
        if (present == FULL_ROW) {
            std::memcpy(work.light + row, published.light + (row + shift),
                        CHUNK_SIZE * sizeof(uint32_t));
            for (size_t i = row; i < row + size_t(CHUNK_SIZE); ++i) {
                nonFinite |= uint32_t((bitsOf(work.darkMulti[i]) & EXPONENT) == EXPONENT);
            }
            continue;
        }
        for (; present != 0; present &= present - 1) {
            const size_t i = row + lowestBit(present);
            work.light[i] = published.light[i + shift];
            nonFinite |= uint32_t((bitsOf(work.darkMulti[i]) & EXPONENT) == EXPONENT);
        }
    }
    return nonFinite == 0;
}

/// Copies the corner colours of the present squares of the chunk at window (x0, y0) on a level,
/// and their written flag, from the published results (`shift` as for sameGoals).
void keepCorners(LevelBlock& work, const LevelBlock& published, const uint16_t* presence,
                 int32_t x0, int32_t y0, int32_t widthSquares, size_t shift) {
    for (int32_t y = y0; y < y0 + CHUNK_SIZE; ++y) {
        const size_t row = windowIndex(x0, y, widthSquares);
        uint32_t present = presence[row / size_t(CHUNK_SIZE)];
        if (present == FULL_ROW) {
            std::memcpy(work.corners + CORNERS_BYTES * row,
                        published.corners + CORNERS_BYTES * (row + shift),
                        CHUNK_SIZE * CORNERS_BYTES);
            for (size_t i = row; i < row + size_t(CHUNK_SIZE); ++i) {
                work.flags[i] = uint8_t(work.flags[i] | FlagCornersWritten);
            }
            continue;
        }
        for (; present != 0; present &= present - 1) {
            const size_t i = row + lowestBit(present);
            std::memcpy(work.corners + CORNERS_BYTES * i,
                        published.corners + CORNERS_BYTES * (i + shift), CORNERS_BYTES);
            work.flags[i] = uint8_t(work.flags[i] | FlagCornersWritten);
        }
    }
}

}  // namespace lumetra
