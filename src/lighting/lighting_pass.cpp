// The lighting pass: three sweeps over every square of the window on every level in use.
//
//   1. visibility and targets (rows from both edges toward the middle, so that the long
//      lines of sight, cast first, settle the near squares for the line-of-sight cache),
//      carrying the remembered values over from the published results;
//   -  the full relight, when one is due, and the ageing of temporary lights;
//   2. neighbour links and darkness, once every target of the level is final;
//   3. corner colours, once every final colour is written.
#include "lighting/lighting_pass.h"

#include "core/numeric.h"
#include "core/result_flags.h"
#include "lighting/darkness.h"
#include "lighting/frame_inputs.h"
#include "lighting/light_propagation.h"
#include "lighting/lighting_state.h"
#include "lighting/vertex_light.h"
#include "lighting/visibility.h"
#include "lights/light.h"
#include "traversal/line_of_sight.h"
#include "world/chunk_map.h"
#include "world/square.h"
#include "world/window_index.h"

namespace lumetra {

namespace {

/// 1 + the highest level any chunk of the map has opened, at least 1.
int32_t countLevels(const ChunkMap& map) {
    int32_t top = 0;
    for (const auto& chunk : map.chunks) {
        if (chunk != nullptr && chunk->maxLevel > top) top = chunk->maxLevel;
    }
    return top + 1;
}

/// Where the square's published values are when the published block covers it (per axis: a
/// combined offset could wrap into another row).
bool publishedIndex(const ChunkMap& map, const LevelBlock& published, const Square* square,
                    size_t& index) {
    int64_t wx, wy;
    if (!windowPosition(square->x, square->y, published.originX, published.originY,
                        map.widthSquares, map.heightSquares, wx, wy)) {
        return false;
    }
    index = windowIndex(wx, wy, map.widthSquares);
    return true;
}

/// First-sweep work for one square before its visibility is decided. Returns whether the
/// published values were carried over; when they were not, the square starts afresh.
bool carryOver(const LightingState& lighting, const ChunkMap& map, const Chunk& chunk,
               const Square* square, size_t i, LevelBlock& work, const LevelBlock& published,
               bool noPlayerSquare) {
    size_t o = 0;
    const bool carried = chunk.lit && publishedIndex(map, published, square, o);
    if (carried) {
        work.flags[i] = uint8_t((work.flags[i] & ~FlagSeen) | (published.flags[o] & FlagSeen));
        work.rawR[i] = published.rawR[o];
        work.rawG[i] = published.rawG[o];
        work.rawB[i] = published.rawB[o];
        work.darkMulti[i] = published.darkMulti[o];
        // (Most squares have no contributions on either side: nothing to copy then.)
        if (!lighting.relightAll && (work.lists[i] != 0 || published.lists[o] != 0)) {
            copyContributions(work.contributions, work.lists[i], published.contributions,
                              published.lists[o], ContributionList::Lights);
        }
    } else {
        // A chunk in its first pass, or a lit chunk on a level the last pass did not cover, whose
        // published block still stands at an older origin. The working block holds another
        // world square's values at this index: nothing of them is remembered.
        work.flags[i] = uint8_t(work.flags[i] & ~FlagSeen);
    }
    if (noPlayerSquare) {
        // Without a player square visibility writes nothing: keep what was published, so the
        // flags and targets do not alternate between the last two passes.
        if (carried) {
            work.flags[i] = uint8_t((work.flags[i] & ~(FlagCanSee | FlagCouldSee)) |
                                    (published.flags[o] & (FlagCanSee | FlagCouldSee)));
            work.targetDarkMulti[i] = published.targetDarkMulti[o];
        } else {
            work.flags[i] = uint8_t(work.flags[i] & ~(FlagCanSee | FlagCouldSee));
            work.targetDarkMulti[i] = 0.0f;
        }
    }
    if (work.lists[i] != 0) {
        if (lighting.relightAll) {
            clearContributions(work.contributions, work.lists[i], ContributionList::Lights);
        }
        clearContributions(work.contributions, work.lists[i], ContributionList::Torches);
    }
    return carried;
}

/// Visibility and targets of every present square, rows from both edges toward the middle.
/// Returns the number of squares swept.
size_t visibilitySweep(LightingState& lighting, ChunkMap& map, const FrameInputs& frame,
                       int32_t levels) {
    const int32_t w = map.widthSquares;
    const int32_t h = map.heightSquares;
    const bool noPlayerSquare = lighting.player->square == nullptr;
    const VisibilitySetup setup = makeVisibilitySetup(lighting, frame);
    size_t swept = 0;
    for (int32_t d = 0; d < levels; ++d) {
        LevelBlock& work = lighting.workingLevels[d];
        const LevelBlock& published = lighting.publishedLevels[d];
        const LevelCells& cells = map.cells[d];
        if (!hasCells(cells)) continue;
        for (int32_t k = 0; k < h; ++k) {
            const int32_t r = k < h / 2 ? k : h - 1 - (k - h / 2);
            for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
                // A chunk without squares on this level has none to visit in this row.
                const Chunk* chunk = chunkAt(map, cx, r / CHUNK_SIZE);
                if (chunk == nullptr || chunk->maxLevel < d) continue;
                for (int32_t c = cx * CHUNK_SIZE; c < (cx + 1) * CHUNK_SIZE; ++c) {
                    const size_t i = windowIndex(c, r, w);
                    const Square* square = cells.squares[i];
                    if (square == nullptr) continue;
                    const bool carried = carryOver(lighting, map, *chunk, square, i, work,
                                                   published, noPlayerSquare);
                    updateSquareVisibility(lighting, map, setup, square, i);
                    // Squares new to the results take their target at once instead of fading.
                    if (!carried) work.darkMulti[i] = work.targetDarkMulti[i];
                    ++swept;
                }
            }
        }
    }
    return swept;
}

void ageTemporaryLights(LightingState& lighting) {
    for (Light* light : lighting.stateLights) {
        const int32_t life = light->life.load(std::memory_order_relaxed);
        if (light->startLife <= 0 || life <= 0) continue;
        const int64_t left = int64_t(life) - lighting.framesElapsed;
        light->life.store(left < 0 ? 0 : int32_t(left), std::memory_order_relaxed);
        lighting.lightsAged = true;
    }
}

/// Calls step(level, cells, i) for every present square of every level in use, chunk by chunk
/// (the darkness and corner steps do not depend on the order).
template <class Step>
void sweep(const ChunkMap& map, int32_t levels, Step step) {
    const int32_t w = map.widthSquares;
    for (int32_t d = 0; d < levels; ++d) {
        const LevelCells& cells = map.cells[d];
        if (!hasCells(cells)) continue;
        for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
            for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
                const Chunk* chunk = chunkAt(map, cx, cy);
                if (chunk == nullptr || chunk->maxLevel < d) continue;
                for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
                    const size_t row = windowIndex(cx * CHUNK_SIZE, cy * CHUNK_SIZE + ly, w);
                    for (size_t i = row; i < row + CHUNK_SIZE; ++i) {
                        if (cells.squares[i] != nullptr) step(d, cells, i);
                    }
                }
            }
        }
    }
}

}  // namespace

bool runLightingPass(LightingState& lighting, ChunkMap& map, FrameColour& frameColor,
                     float darkMultiRate, int64_t time) {
    const PlayerRecord* player = lighting.player.get();
    if (player == nullptr) return false;

    const int32_t levels = countLevels(map);
    resetLineOfSightCache(*lighting.los, truncToInt32(player->x), truncToInt32(player->y),
                          truncToInt32(player->z));
    lighting.previousUpdateTime = lighting.updateTime;
    lighting.updateTime = time;

    FrameInputs frame{frameColor,
                      lighting.frameScalar0,
                      lighting.frameScalar1,
                      lighting.frameScalar2,
                      lighting.frameScalar3,
                      darkMultiRate};
    const size_t squares = visibilitySweep(lighting, map, frame, levels);
    lighting.levelCount = levels;
    if (lighting.relightAll) {
        fullRelight(lighting, map, frame);
        lighting.fullRelightScore = 0.0f;
    }
    ageTemporaryLights(lighting);

    // The darkness step sees the frame colour without negative components, and the clamp stays
    // in the process-wide colour for the states lit after this one.
    if (squares > 0) clampFrameColour(frameColor);
    frame.colour = frameColor;
    const DarknessSetup darkness = makeDarknessSetup(lighting, frame);
    const int32_t w = map.widthSquares;
    sweep(map, levels, [&](int32_t d, const LevelCells& cells, size_t i) {
        updateSquareDarkness(lighting.workingLevels[d], cells, darkness, i, w);
    });
    sweep(map, levels, [&](int32_t d, const LevelCells& cells, size_t i) {
        updateVertexLight(lighting.workingLevels[d], cells, i, w);
    });

    for (const auto& chunk : map.chunks) {
        if (chunk != nullptr) chunk->lit = 1;
    }
    return true;
}

}  // namespace lumetra
