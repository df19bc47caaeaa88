// The lighting pass: three sweeps over every square of the window on every level in use.
//
//   1. visibility and targets (rows from both edges toward the middle, so that the long
//      lines of sight, cast first, settle the near squares for the line-of-sight cache),
//      carrying the remembered values over from the published results;
//   -  the full relight, when one is due, and the ageing of temporary lights;
//   2. neighbour links and darkness, once every target of the level is final;
//   3. corner colours, once every final colour is written.
#include "lighting/lighting_pass.h"
#include "core/result_flags.h"

#include "lighting/darkness.h"
#include "lighting/light_propagation.h"
#include "lighting/vertex_light.h"
#include "lighting/visibility.h"
#include "lights/light.h"
#include "core/numeric.h"
#include "state/player_record.h"
#include "state/player_state.h"
#include "traversal/line_of_sight.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

/// 1 + the highest level any chunk of the map has opened, at least 1.
int32_t countLevels(const ChunkMap* map) {
    int32_t top = 0;
    for (const Chunk* chunk : map->chunks) {
        if (chunk != nullptr && chunk->maxLevel > top) top = chunk->maxLevel;
    }
    return top + 1;
}

/// The chunk and square at window position (c, r) on level d, or null.
inline Square* windowSquare(const ChunkMap* map, Chunk*& chunk, int32_t c, int32_t r, int32_t d) {
    chunk = map->chunks[size_t(c / CHUNK_SIZE) * map->heightChunks + size_t(r / CHUNK_SIZE)];
    return chunk != nullptr ? squareOf(chunk, c % CHUNK_SIZE, r % CHUNK_SIZE, d) : nullptr;
}

/// Offset of the square in the published block, or -1 when the block does not cover it
/// (tested per axis: a combined offset could wrap into another row).
int64_t publishedOffset(const PlayerState* state, const LevelBlock& published,
                        const Square* square) {
    const int64_t px = int64_t(square->x) - published.originX;
    const int64_t py = int64_t(square->y) - published.originY;
    if (px < 0 || px >= state->widthSquares || py < 0 || py >= state->heightSquares) return -1;
    return py * state->widthSquares + px;
}

/// First-sweep work for one square before its visibility is decided. Returns whether the
/// published values were carried over; when they were not, the square starts afresh.
bool carryOver(PlayerState* state, const Chunk* chunk, Square* square, int32_t i, LevelBlock& work,
               const LevelBlock& published, bool noPlayerSquare) {
    const int64_t o = chunk->lit ? publishedOffset(state, published, square) : -1;
    if (o >= 0) {
        work.flags[i] = uint8_t((work.flags[i] & ~FlagSeen) | (published.flags[o] & FlagSeen));
        work.rawR[i] = published.rawR[o];
        work.rawG[i] = published.rawG[o];
        work.rawB[i] = published.rawB[o];
        work.darkMulti[i] = published.darkMulti[o];
        work.lightList[i] = published.lightList[o];
        work.torchList[i] = published.torchList[o];
    } else {
        // A chunk in its first pass, or a lit chunk on a level the last pass did not cover, whose
        // published block still stands at an older origin. The working block holds another
        // world square's values at this index: nothing of them is remembered.
        work.flags[i] = uint8_t(work.flags[i] & ~FlagSeen);
    }
    if (noPlayerSquare) {
        // Without a player square visibility writes nothing: keep what was published, so the
        // flags and targets do not alternate between the last two passes.
        if (o >= 0) {
            work.flags[i] = uint8_t((work.flags[i] & FlagSeen) |
                                    (published.flags[o] & (FlagCanSee | FlagCouldSee)));
            work.targetDarkMulti[i] = published.targetDarkMulti[o];
        } else {
            work.flags[i] = uint8_t(work.flags[i] & FlagSeen);
            work.targetDarkMulti[i] = 0.0f;
        }
    }
    if (state->relightAll) work.lightList[i].count = 0;
    work.torchList[i].count = 0;
    return o >= 0;
}

void visibilitySweep(PlayerState* state, int32_t levels) {
    const ChunkMap* map = state->chunkMap;
    const PlayerRecord* player = state->player;
    const int32_t w = state->widthSquares;
    const int32_t h = state->heightSquares;
    const bool noPlayerSquare = player->square == nullptr;
    for (int32_t d = 0; d < levels; ++d) {
        LevelBlock& work = state->workingLevels[d];
        const LevelBlock& published = state->publishedLevels[d];
        for (int32_t k = 0; k < h; ++k) {
            const int32_t r = k < h / 2 ? k : h - 1 - (k - h / 2);
            for (int32_t c = 0; c < w; ++c) {
                Chunk* chunk;
                Square* square = windowSquare(map, chunk, c, r, d);
                if (square == nullptr) continue;
                const int32_t i = w * r + c;
                square->windowIndex = static_cast<uint16_t>(i);
                const bool carried =
                    carryOver(state, chunk, square, i, work, published, noPlayerSquare);
                updateSquareVisibility(square, state, player);
                // Squares new to the results take their target at once instead of fading to it.
                if (!carried) work.darkMulti[i] = work.targetDarkMulti[i];
            }
        }
    }
}

void ageTemporaryLights(PlayerState* state) {
    for (Light* light : state->stateLights) {
        const int32_t life = light->life.load(std::memory_order_relaxed);
        if (light->startLife <= 0 || life <= 0) continue;
        const int64_t left = int64_t(life) - state->framesElapsed;
        light->life.store(left < 0 ? 0 : int32_t(left), std::memory_order_relaxed);
        state->lightsAged = true;
    }
}

/// Calls step(square) for every present square, levels, rows and columns in order.
template <class Step>
void sweep(PlayerState* state, int32_t levels, Step step) {
    const ChunkMap* map = state->chunkMap;
    for (int32_t d = 0; d < levels; ++d) {
        for (int32_t r = 0; r < state->heightSquares; ++r) {
            for (int32_t c = 0; c < state->widthSquares; ++c) {
                Chunk* chunk;
                if (Square* square = windowSquare(map, chunk, c, r, d)) step(square);
            }
        }
    }
}

}  // namespace

bool runLightingPass(PlayerState* state, int64_t time) {
    const PlayerRecord* player = state->player;
    if (player == nullptr) return false;

    const int32_t levels = countLevels(state->chunkMap);
    resetLineOfSightCache(state, truncToInt32(player->x), truncToInt32(player->y),
                          truncToInt32(player->z));
    state->previousUpdateTime = state->updateTime;
    state->updateTime = time;

    visibilitySweep(state, levels);
    state->levelCount = levels;
    if (state->relightAll) {
        fullRelight(state);
        state->fullRelightScore = 0.0f;
    }
    ageTemporaryLights(state);

    sweep(state, levels, [&](Square* square) {
        linkNeighbours(square, state);
        updateSquareDarkness(square, state, player);
    });
    sweep(state, levels, [&](Square* square) { updateVertexLight(state, square); });

    for (Chunk* chunk : state->chunkMap->chunks) {
        if (chunk != nullptr) chunk->lit = 1;
    }
    return true;
}

}  // namespace lumetra
