// The test of one step between neighbouring squares: walls from the block mask, edge objects,
// stairs between levels and corner cutting on diagonal steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "traversal/step_result.h"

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

/// The step a line walk takes from `cur` back toward `prev` (window index of cur: i), the one
/// test every line runs per square: a same-level step with corners checked is remembered in
/// the level's cells (see LevelCells::steps), any other goes through stepTest.
StepResult lineStep(const ChunkMap& map, const Square* cur, size_t i, const Square* prev,
                    bool passDoors);

/// A diagonal step tested through its two straight parts.
StepResult cornerTest(const ChunkMap& map, const Square* square, int32_t dx, int32_t dy, int32_t dz,
                      bool passDoors);

}  // namespace lumetra
