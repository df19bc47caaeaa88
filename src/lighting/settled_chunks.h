// Taking over settled chunks: a chunk whose squares reached their darkness goals in the last
// pass, and whose goals read the same inputs in this one, keeps its multipliers whatever the
// step, so its final colours (and, with the same colours around it, its corner colours) are
// the published ones. These are the comparisons that decide it and the copies that carry it out,
// for a window that stayed where it was or scrolled by one chunk.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "lighting/level_block.h"
#include "lighting/lighting_state.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/level_cells.h"

namespace lumetra {

/// The present squares of a chunk row as bits (bit c: column c) when every one is.
constexpr uint32_t FULL_ROW = (1u << CHUNK_SIZE) - 1;

/// The position of the lowest set bit.
inline size_t lowestBit(uint32_t bits) {
    return size_t(std::countr_zero(bits));
}

/// How the window moved since the last pass, for taking over settled chunks: by (x, y) chunks,
/// and whether what the world holds is known chunk by chunk (`known`): nothing changed, or the
/// only changes were one scroll by a chunk and one installation into each chunk slot of the
/// line it brought in.
struct WindowMove {
    int32_t x = 0;
    int32_t y = 0;
    bool known = false;
};

/// Every change of the map counts one in its version: a scroll, a teleport, a chunk installed in
/// the window. A scroll by one chunk empties the line it brings in, so each chunk in that line
/// now was installed after it: when the version moved by no more than one and those
/// installations, no other change happened, and every other chunk is the one that stood a
/// chunk further on in the last pass, with its squares and their cells (moved with it).
WindowMove windowMove(const ChunkMap& map, const PassInputs& now, const PassInputs& last);

/// Whether the chunk in map column cx, row cy and the chunks around it stood a move further on
/// in the last pass's window, and only they: a chunk beside the line brought in, or along the
/// edge the window left, has other squares around it (its cells' sides were worked out again).
bool movedWhole(const ChunkMap& map, const WindowMove& move, int32_t cx, int32_t cy);

/// Whether the darkness step of the chunk at window (x0, y0) on a level reads the targets and
/// Seen flags it read in the pass that published the level's results: those of the chunk's
/// present squares and of the present squares around it (their blend neighbours), bit for bit.
/// A square's published values are `shift` elements on from its window index (modulo 2^n: the
/// window scrolled by whole chunks since; 0 when it did not).
bool sameGoals(const LevelBlock& work, const LevelBlock& published, const LevelCells& cells,
               int32_t x0, int32_t y0, int32_t widthSquares, int32_t heightSquares, size_t shift);

/// Whether the light from sources of every square of the chunk at window (x0, y0) on a level,
/// present or not, is the published one (the darkness step reads a square's own; `shift` as
/// for sameGoals).
bool sameRaw(const LevelBlock& work, const LevelBlock& published, int32_t x0, int32_t y0,
             int32_t widthSquares, size_t shift);

/// Whether the final colours of the present squares in the ring around the chunk at window
/// (x0, y0) on a level are the published ones (`shift` as for sameGoals).
bool sameColoursAround(const LevelBlock& work, const LevelBlock& published, const LevelCells& cells,
                       int32_t x0, int32_t y0, int32_t widthSquares, int32_t heightSquares,
                       size_t shift);

/// Copies the final colours of the present squares of the chunk at window (x0, y0) on a level
/// from the published results. Returns whether their multipliers, carried over as published,
/// are all finite: the step replaces one that is not, even at its goal. (When one is not, the
/// darkness step writes every final colour again.) `shift` as for sameGoals.
bool keepFinalColours(LevelBlock& work, const LevelBlock& published, const uint16_t* presence,
                      int32_t x0, int32_t y0, int32_t widthSquares, size_t shift);

/// Copies the corner colours of the present squares of the chunk at window (x0, y0) on a level,
/// and their written flag, from the published results (`shift` as for sameGoals).
void keepCorners(LevelBlock& work, const LevelBlock& published, const uint16_t* presence,
                 int32_t x0, int32_t y0, int32_t widthSquares, size_t shift);

}  // namespace lumetra
