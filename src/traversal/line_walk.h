// The straight line walk shared by light and sight, and the visitor it reports squares to.
#pragma once

#include <cstdint>

#include "traversal/step_result.h"

namespace lumetra {

struct ChunkMap;
struct Square;
class WindowLevels;

/// Receives every square a walk reaches. The base visit does nothing: use it plainly when only
/// the walk's result matters. A visitor may see the same square more than once in one walk.
class LosVisitor {
public:
    virtual ~LosVisitor() = default;
    /// (originX, originY, originZ) is the walk's origin exactly as the caller passed it.
    virtual void visit(int32_t originX, int32_t originY, int32_t originZ, const Square* square);
};

/// The maximum gap between windows every caller passes.
constexpr int32_t MAX_WINDOW_GAP = 10000;

/// Walks from (x0, y0, z0) to (x1, y1, z1) over the map's window, testing each step from the
/// new square back toward the previous one and visiting each square reached; the target is
/// visited again at the end.
StepResult walkLine(const ChunkMap& map, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1,
                    int32_t z1, bool passDoors, int32_t maxWindowGap, LosVisitor& visitor);

/// walkLine's result alone, for a caller with nothing to visit; `levels` are the map's (built
/// once for many lines). `knownNear`: the caller knows that lineBox holds for the line (after
/// walkLine's change of target level) and that its box lies inside the window, as for every
/// line it walks within a box it tested once.
StepResult walkLineResult(const ChunkMap& map, const WindowLevels& levels, int32_t x0, int32_t y0,
                          int32_t z0, int32_t x1, int32_t y1, int32_t z1, bool passDoors,
                          int32_t maxWindowGap, bool knownNear);

}  // namespace lumetra
