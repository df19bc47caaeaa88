// The test of one step between neighbouring squares: walls from the block mask, edge objects,
// stairs between levels and corner cutting on diagonal steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "traversal/step_result.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

struct ChunkMap;
struct Square;
struct SquareObject;

/// What an edge object does to a step that crosses its edge.
enum class Crossing : uint8_t {
    None = 0,           ///< the step does not cross the object's edge, or the object lets it by
    Blocks = 1,         ///< the object stops the step (unless doors may be passed)
    PassesThrough = 2,  ///< a door or window the step passes through
};

/// Whether the step from a to b crosses the edge `object` stands on, and how.
Crossing objectCrossing(const SquareObject* object, const Square* a, const Square* b);

/// The step from `square` toward its neighbour at (dx, dy, dz); neighbours are looked up in
/// the map's window.
StepResult stepTest(const ChunkMap& map, const Square* square, int32_t dx, int32_t dy, int32_t dz,
                    bool checkCorners, bool passDoors);

/// The step a line walk takes from `cur` back toward `prev` (window index of cur: i): what
/// stepTest answers with corners checked. A same-level step is remembered in the level's cells
/// (see LevelCells::steps); lineStep answers a remembered step inline and leaves the rest to
/// lineStepWorkedOut.
StepResult lineStepWorkedOut(const ChunkMap& map, const Square* cur, size_t i, const Square* prev,
                             bool passDoors);

/// NeighbourSlot of the step toward (dx, dy), indexed [dy + 1][dx + 1]; -1 for no step.
constexpr int8_t STEP_SLOT[3][3] = {
    {NUpLeft, NUp, NUpRight}, {NLeft, -1, NRight}, {NDownLeft, NDown, NDownRight}};

inline StepResult lineStep(const ChunkMap& map, const Square* cur, size_t i, const Square* prev,
                           bool passDoors) {
    const int64_t dx = int64_t(prev->x) - cur->x;
    const int64_t dy = int64_t(prev->y) - cur->y;
    if (!passDoors && prev->z == cur->z && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
        const int slot = STEP_SLOT[dy + 1][dx + 1];
        if (slot >= 0) {
            const uint32_t nibble = (map.cells[cur->z].steps[i] >> (4 * slot)) & 0xFu;
            if (nibble & STEP_KNOWN) return static_cast<StepResult>(nibble & 0x7u);
        }
    }
    return lineStepWorkedOut(map, cur, i, prev, passDoors);
}

/// A diagonal step tested through its two straight parts.
StepResult cornerTest(const ChunkMap& map, const Square* square, int32_t dx, int32_t dy, int32_t dz,
                      bool passDoors);

}  // namespace lumetra
