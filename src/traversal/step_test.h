// The test of one step between neighbouring squares: walls from the block mask, edge objects,
// stairs between levels and corner cutting on diagonal steps.
#pragma once

#include <cstdint>

#include "traversal/step_result.h"

namespace lumetra {

struct PlayerState;
struct Square;
struct SquareObject;

/// Whether the step from a to b crosses the edge `object` stands on: 0 no effect, 1 blocks,
/// 2 passes through (a door or window that does not block).
int objectCrossing(const SquareObject* object, const Square* a, const Square* b);

/// The step from `square` toward its neighbour at (dx, dy, dz).
StepResult stepTest(const PlayerState* state, const Square* square, int32_t dx, int32_t dy,
                    int32_t dz, bool checkCorners, bool passDoors);

/// A diagonal step tested through its two straight parts.
StepResult cornerTest(const PlayerState* state, const Square* square, int32_t dx, int32_t dy,
                      int32_t dz, bool passDoors);

}  // namespace lumetra
