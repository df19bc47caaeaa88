// The lighting pass: three sweeps over every square of the window on every level in use.
//
//   1. visibility and targets (rows from both edges toward the middle, so that the long
//      lines of sight, cast first, settle the near squares for the line-of-sight cache),
//      carrying the remembered values over from the published results;
//   -  the full relight, when one is due, and the ageing of temporary lights;
//   2. neighbour links and darkness, once every target of the level is final;
//   3. corner colours, once every final colour is written.
#include "lighting/lighting_pass.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/numeric.h"
#include "core/result_flags.h"
#include "lighting/darkness.h"
#include "lighting/frame_inputs.h"
#include "lighting/light_propagation.h"
#include "lighting/lighting_state.h"
#include "lighting/settled_chunks.h"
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

/// The slot number of map column cx, row cy, for the per-chunk flags of a pass.
size_t chunkSlot(const ChunkMap& map, int32_t cx, int32_t cy) {
    return size_t(cx) * size_t(map.heightChunks) + size_t(cy);
}

/// The squares present in each chunk row of level d (bit c: column c of the row), by window
/// index / CHUNK_SIZE, as the visibility sweep found them.
uint16_t* rowPresence(LightingState& lighting, int32_t d) {
    const size_t rows = lighting.rowPresence.size() / size_t(LEVELS);
    return lighting.rowPresence.data() + size_t(d) * rows;
}

/// What the first sweep's carrying over reads and writes of one level, worked out once per
/// level: the blocks, and their arrays copied out of them (a store of a byte could otherwise
/// change any of them: they would be read again after each).
struct CarryLevel {
    LevelBlock* work;
    const LevelBlock* published;
    uint8_t* flags;
    uint8_t* rawR;
    uint8_t* rawG;
    uint8_t* rawB;
    float* darkMulti;
    float* targetDarkMulti;
    uint32_t* lists;
    const uint8_t* publishedFlags;
    const uint8_t* publishedRawR;
    const uint8_t* publishedRawG;
    const uint8_t* publishedRawB;
    const float* publishedDarkMulti;
    const float* publishedTargetDarkMulti;
    const uint32_t* publishedLists;
    int64_t originX;  ///< the published block's origin
    int64_t originY;
    uint64_t widthSquares;  ///< the window's size
    uint64_t heightSquares;
    bool aligned;  ///< the published block stands at the window's origin
    /// Every square of the level stands where the window places it: a square's published
    /// values are then at its window position moved by the window's origin less the block's.
    bool placed;
    bool relightAll;
    bool noPlayerSquare;
};

/// Where the square's published values are when the published block covers it (per axis: a
/// combined offset could wrap into another row; a negative offset is a large unsigned one).
bool publishedIndex(const CarryLevel& level, const Square* square, size_t& index) {
    const int64_t wx = int64_t(square->x) - level.originX;
    const int64_t wy = int64_t(square->y) - level.originY;
    if (uint64_t(wx) >= level.widthSquares || uint64_t(wy) >= level.heightSquares) return false;
    index = size_t(uint64_t(wy) * level.widthSquares + uint64_t(wx));
    return true;
}

/// First-sweep work for one square before its visibility is decided. Returns whether the
/// published values were carried over; when they were not, the square starts afresh.
bool carryOver(const CarryLevel& level, const Chunk& chunk, const Square* square, size_t i) {
    uint8_t* const flags = level.flags;
    uint32_t* const lists = level.lists;
    // At the window's origin a square's published values are at its own window index.
    size_t o = i;
    const bool carried = chunk.lit && (level.aligned || publishedIndex(level, square, o));
    if (carried) {
        flags[i] = uint8_t((flags[i] & ~FlagSeen) | (level.publishedFlags[o] & FlagSeen));
        level.rawR[i] = level.publishedRawR[o];
        level.rawG[i] = level.publishedRawG[o];
        level.rawB[i] = level.publishedRawB[o];
        level.darkMulti[i] = level.publishedDarkMulti[o];
        // (Most squares have no contributions on either side: nothing to copy then.)
        if (!level.relightAll && (lists[i] != 0 || level.publishedLists[o] != 0)) {
            copyContributions(level.work->contributions, lists[i], level.published->contributions,
                              level.publishedLists[o], ContributionList::Lights);
        }
    } else {
        // A chunk in its first pass, or a lit chunk on a level the last pass did not cover, whose
        // published block still stands at an older origin. The working block holds another
        // world square's values at this index: nothing of them is remembered.
        flags[i] = uint8_t(flags[i] & ~FlagSeen);
    }
    if (level.noPlayerSquare) {
        // Without a player square visibility writes nothing: keep what was published, so the
        // flags and targets do not alternate between the last two passes.
        if (carried) {
            flags[i] = uint8_t((flags[i] & ~(FlagCanSee | FlagCouldSee)) |
                               (level.publishedFlags[o] & (FlagCanSee | FlagCouldSee)));
            level.targetDarkMulti[i] = level.publishedTargetDarkMulti[o];
        } else {
            flags[i] = uint8_t(flags[i] & ~(FlagCanSee | FlagCouldSee));
            level.targetDarkMulti[i] = 0.0f;
        }
    }
    if (lists[i] != 0) {
        if (level.relightAll) {
            clearContributions(level.work->contributions, lists[i], ContributionList::Lights);
        }
        clearContributions(level.work->contributions, lists[i], ContributionList::Torches);
    }
    return carried;
}

/// Carries the chunk row at window index `row`, world position (x, y), over at once when none
/// of it needs a square at a time: every square present (`present`: bit c for column c), the
/// chunk lit (`lit`), the published block at the window's origin or the level placed with the
/// whole row inside the published block, a player square, and no contributions on either side,
/// so that carryOver would copy and clear none. Returns whether it did; every square is then
/// carried over.
bool carryRow(const CarryLevel& level, bool lit, uint32_t present, size_t row, int64_t x,
              int64_t y) {
    if (!lit || level.noPlayerSquare || present != FULL_ROW) return false;
    size_t o = row;  // where the row's published values start
    if (!level.aligned) {
        if (!level.placed) return false;
        // The row's squares stand where the window places them: in the published block at their
        // position less its origin (where publishedIndex finds each).
        const int64_t px = x - level.originX;
        const int64_t py = y - level.originY;
        if (px < 0 || px + CHUNK_SIZE > int64_t(level.widthSquares) || py < 0 ||
            py >= int64_t(level.heightSquares)) {
            return false;
        }
        o = size_t(uint64_t(py) * level.widthSquares + uint64_t(px));
    }
    uint32_t lists = 0;
    for (size_t c = 0; c < size_t(CHUNK_SIZE); ++c) {
        lists |= level.lists[row + c] | level.publishedLists[o + c];
    }
    if (lists != 0) return false;
    for (size_t c = 0; c < size_t(CHUNK_SIZE); ++c) {
        level.flags[row + c] =
            uint8_t((level.flags[row + c] & ~FlagSeen) | (level.publishedFlags[o + c] & FlagSeen));
    }
    std::memcpy(level.rawR + row, level.publishedRawR + o, size_t(CHUNK_SIZE));
    std::memcpy(level.rawG + row, level.publishedRawG + o, size_t(CHUNK_SIZE));
    std::memcpy(level.rawB + row, level.publishedRawB + o, size_t(CHUNK_SIZE));
    std::memcpy(level.darkMulti + row, level.publishedDarkMulti + o, CHUNK_SIZE * sizeof(float));
    return true;
}

/// Visibility and targets of every present square, rows from both edges toward the middle,
/// but for the squares of chunks the pass leaves as they are (`skip`, one flag per slot). The
/// squares present in each chunk row visited go to lighting.rowPresence.
void visibilitySweep(LightingState& lighting, ChunkMap& map, const FrameInputs& frame,
                     int32_t levels, const std::vector<uint8_t>& skip) {
    const int32_t w = map.widthSquares;
    const int32_t h = map.heightSquares;
    const bool noPlayerSquare = lighting.player->square == nullptr;
    const VisibilitySetup setup = makeVisibilitySetup(lighting, map, frame);
    const LosQuery sight = losQuery(setup.sight);
    for (int32_t d = 0; d < levels; ++d) {
        LevelBlock& work = lighting.workingLevels[d];
        const LevelBlock& published = lighting.publishedLevels[d];
        const LevelCells& cells = map.cells[d];
        if (!hasCells(cells)) continue;
        // On a level whose squares all stand where the window places them, a square's position
        // follows from its window index, and the sweep leaves the square records unread.
        const bool placed = levelPlaced(map, d);
        const CarryLevel level{&work,
                               &published,
                               work.flags,
                               work.rawR,
                               work.rawG,
                               work.rawB,
                               work.darkMulti,
                               work.targetDarkMulti,
                               work.lists,
                               published.flags,
                               published.rawR,
                               published.rawG,
                               published.rawB,
                               published.darkMulti,
                               published.targetDarkMulti,
                               published.lists,
                               published.originX,
                               published.originY,
                               uint64_t(uint32_t(w)),
                               uint64_t(uint32_t(h)),
                               published.originX == map.originX && published.originY == map.originY,
                               placed,
                               lighting.relightAll,
                               noPlayerSquare};
        const VisibilityLevel visible = visibilityLevel(work);
        uint16_t* presence = rowPresence(lighting, d);
        for (int32_t k = 0; k < h; ++k) {
            const int32_t r = k < h / 2 ? k : h - 1 - (k - h / 2);
            for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
                // A chunk without squares on this level has none to visit in this row.
                Chunk* chunk = chunkAt(map, cx, r / CHUNK_SIZE);
                if (chunk == nullptr || chunk->maxLevel < d) continue;
                if (skip[chunkSlot(map, cx, r / CHUNK_SIZE)]) continue;
                const size_t row = windowIndex(cx * CHUNK_SIZE, r, w);
                Square* const* squares = cells.squares.data() + row;
                // The world position of the row's first square, as the window places it.
                const int64_t rowX = map.originX + int64_t(cx) * CHUNK_SIZE;
                const int64_t rowY = map.originY + int64_t(r);
                const auto at = [&](size_t c) {
                    return placed ? SquarePosition{int32_t(rowX) + int32_t(c), int32_t(rowY), d}
                                  : positionOf(squares[c]);
                };
                uint32_t present = 0;
                for (size_t c = 0; c < size_t(CHUNK_SIZE); ++c) {
                    present |= uint32_t(squares[c] != nullptr) << c;
                }
                presence[row / size_t(CHUNK_SIZE)] = uint16_t(present);
                if (carryRow(level, chunk->lit != 0, present, row, rowX, rowY)) {
                    for (size_t c = 0; c < size_t(CHUNK_SIZE); ++c) {
                        if (updateSquareVisibility(lighting, setup, sight, visible, squares[c],
                                                   at(c), row + c)) {
                            chunk->torchLit = 1;  // remembered for the passes that leave it
                        }
                    }
                    continue;
                }
                for (; present != 0; present &= present - 1) {
                    const size_t c = lowestBit(present);
                    const Square* square = squares[c];
                    const size_t i = row + c;
                    const bool carried = carryOver(level, *chunk, square, i);
                    if (updateSquareVisibility(lighting, setup, sight, visible, square, at(c), i)) {
                        chunk->torchLit = 1;
                    }
                    // Squares new to the results take their target at once instead of fading.
                    if (!carried) level.darkMulti[i] = level.targetDarkMulti[i];
                }
            }
        }
    }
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

/// Calls run(level, cells, chunk, x0, y0, slot) for every chunk the pass computes (window
/// columns and rows from x0, y0; slot: its chunkSlot) on every level in use.
template <class Run>
void sweepChunks(const ChunkMap& map, int32_t levels, const std::vector<uint8_t>& skip, Run run) {
    for (int32_t d = 0; d < levels; ++d) {
        const LevelCells& cells = map.cells[d];
        if (!hasCells(cells)) continue;
        for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
            for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
                const Chunk* chunk = chunkAt(map, cx, cy);
                const size_t slot = chunkSlot(map, cx, cy);
                if (chunk == nullptr || chunk->maxLevel < d || skip[slot]) continue;
                run(d, cells, *chunk, cx * CHUNK_SIZE, cy * CHUNK_SIZE, slot);
            }
        }
    }
}

/// What this pass reads besides the squares' published values, the world, and the darkness
/// step's rate and elapsed time; torches past MAX_COMPARED_TORCHES make it unlike any other.
PassInputs passInputs(const LightingState& lighting, const ChunkMap& map,
                      const FrameColour& darknessColour, int32_t levels) {
    constexpr auto relaxed = std::memory_order_relaxed;
    PassInputs in;
    std::memset(&in, 0, sizeof in);  // compared bit for bit, padding included
    const PlayerRecord& p = *lighting.player;
    const float player[8] = {
        p.x, p.y, p.z, p.lookX, p.lookY, p.nearDistance, p.nearFactor, p.coneThreshold};
    std::memcpy(in.player, player, sizeof player);
    in.playerFlags[0] = p.seeAll;
    in.playerFlags[1] = p.seeAllSuppressed;
    in.playerFlags[2] = p.slowFade;
    in.playerFlags[3] = lighting.relightAll;
    in.playerSquare = p.square;
    const float frame[5] = {lighting.frameScalar0, lighting.frameScalar2, darknessColour.red,
                            darknessColour.green, darknessColour.blue};
    std::memcpy(in.frame, frame, sizeof frame);
    in.levelCount = levels;
    in.worldVersion = map.version;
    in.originX = map.originX;
    in.originY = map.originY;
    const std::vector<Torch*>& torches = lighting.stateTorches;
    if (torches.size() > size_t(MAX_COMPARED_TORCHES)) {
        in.torchCount = -1;
        return in;
    }
    in.torchCount = int32_t(torches.size());
    for (size_t t = 0; t < torches.size(); ++t) {
        const Torch& torch = *torches[t];
        const float fields[10] = {
            torch.x.load(relaxed),           torch.y.load(relaxed),
            torch.z.load(relaxed),           torch.dirX.load(relaxed),
            torch.dirY.load(relaxed),        torch.range.load(relaxed),
            torch.strength.load(relaxed),    torch.coneDot.load(relaxed),
            float(torch.cone.load(relaxed)), float(torch.focus.load(relaxed))};
        std::memcpy(in.torches[t], fields, sizeof fields);
        in.torchIds[t] = torch.id.load(relaxed);
        in.torchRecords[t] = &torch;
    }
    return in;
}

/// Whether the pass just computed left the chunk's results as the previous pass published
/// them, on every level in use (only squares present are compared: others keep their values).
bool sameAsPublished(const LightingState& lighting, const ChunkMap& map, int32_t cx, int32_t cy,
                     int32_t levels) {
    const int32_t w = map.widthSquares;
    for (int32_t d = 0; d < levels; ++d) {
        const LevelCells& cells = map.cells[d];
        if (!hasCells(cells)) continue;
        const LevelBlock& work = lighting.workingLevels[d];
        const LevelBlock& published = lighting.publishedLevels[d];
        for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
            const size_t row = windowIndex(cx * CHUNK_SIZE, cy * CHUNK_SIZE + ly, w);
            for (size_t i = row; i < row + CHUNK_SIZE; ++i) {
                if (cells.squares[i] == nullptr) continue;
                const uint8_t kept = uint8_t(~FlagRoomLit);  // scratch of the relight
                if (((work.flags[i] ^ published.flags[i]) & kept) != 0 ||
                    work.light[i] != published.light[i] || work.rawR[i] != published.rawR[i] ||
                    work.rawG[i] != published.rawG[i] || work.rawB[i] != published.rawB[i] ||
                    std::memcmp(&work.darkMulti[i], &published.darkMulti[i], sizeof(float)) != 0 ||
                    std::memcmp(&work.targetDarkMulti[i], &published.targetDarkMulti[i],
                                sizeof(float)) != 0 ||
                    std::memcmp(work.corners + CORNERS_BYTES * i,
                                published.corners + CORNERS_BYTES * i, CORNERS_BYTES) != 0 ||
                    !sameContributions(work.contributions, work.lists[i], published.contributions,
                                       published.lists[i])) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

bool runLightingPass(LightingState& lighting, ChunkMap& map, FrameColour& frameColor,
                     float darkMultiRate, int64_t time) {
    const PlayerRecord* player = lighting.player.get();
    if (player == nullptr) return false;

    const int32_t levels = countLevels(map);
    const uint8_t generation = lighting.los->generation;
    resetLineOfSightCache(*lighting.los, truncToInt32(player->x), truncToInt32(player->y),
                          truncToInt32(player->z));
    const bool sightKept = lighting.los->generation == generation;
    // A pass run again after running out of memory steps the darkness from the last pass that
    // completed, as the interrupted one would have.
    if (!lighting.passInterrupted) lighting.previousUpdateTime = lighting.updateTime;
    lighting.updateTime = time;
    lighting.passInterrupted = true;

    // The frame colour the darkness step will see: negative components cleared (the clamp
    // stays in the process-wide colour for the states lit after this one), when there is a
    // square to darken.
    bool anySquare = false;
    for (const auto& chunk : map.chunks) anySquare = anySquare || (chunk && chunk->squareCount);
    FrameColour darknessColour = frameColor;
    if (anySquare) clampFrameColour(darknessColour);

    // Leaving steady chunks as they are. When everything a pass reads is as in the previous
    // pass (player, frame, torches, window, world, no relight, line-of-sight answers kept), a
    // chunk whose results that pass did not change, nor those of the chunks around it (all a
    // square's results depend on lies within two squares of it), and whose squares all
    // reached their darkness goal (so that the step size no longer matters) would get the same
    // results again; and the working block already holds them, from the pass before.
    const PassInputs inputs = passInputs(lighting, map, darknessColour, levels);
    const bool sameInputs = lighting.skipSteadyChunks && lighting.haveLastInputs && sightKept &&
                            !lighting.relightAll && inputs.torchCount >= 0 &&
                            std::memcmp(&inputs, &lighting.lastInputs, sizeof inputs) == 0;
    std::vector<uint8_t>& skip = lighting.skippedChunks;
    skip.assign(map.chunks.size(), 0);
    bool torchLitSkipped = false;
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
            Chunk* chunk = chunkAt(map, cx, cy);
            if (chunk == nullptr) continue;
            bool steady = sameInputs;
            for (int32_t ny = cy - 1; ny <= cy + 1 && steady; ++ny) {
                for (int32_t nx = cx - 1; nx <= cx + 1 && steady; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= map.widthChunks || ny >= map.heightChunks)
                        continue;
                    const Chunk* around = chunkAt(map, nx, ny);
                    steady = around == nullptr || around->steady;
                }
            }
            skip[chunkSlot(map, cx, cy)] = steady;
            if (steady) {
                torchLitSkipped = torchLitSkipped || chunk->torchLit;
            } else {
                chunk->torchLit = 0;
            }
        }
    }

    FrameInputs frame{frameColor,
                      lighting.frameScalar0,
                      lighting.frameScalar1,
                      lighting.frameScalar2,
                      lighting.frameScalar3,
                      darkMultiRate};
    visibilitySweep(lighting, map, frame, levels, skip);
    // A torch lit a visible square of a chunk left as it was: as the visibility step would.
    if (torchLitSkipped) lighting.markedTime = lighting.updateTime;
    lighting.levelCount = levels;
    if (lighting.relightAll) {
        fullRelight(lighting, map, frame);
        lighting.fullRelightScore = 0.0f;
    }
    ageTemporaryLights(lighting);

    frameColor = darknessColour;
    frame.colour = darknessColour;
    const DarknessSetup darkness = makeDarknessSetup(lighting, frame);
    const int32_t w = map.widthSquares;
    const int32_t h = map.heightSquares;

    // Taking over settled chunks' results. When the world, the levels in use and the frame are
    // as in the previous pass (the window at the same place, or scrolled by a chunk with nothing
    // else changed but the line brought in: then for the chunks whose neighbours all moved with
    // them, see windowMove and movedWhole, each square's published values a chunk on from
    // where its window index is, and on a level whose squares stand where the window places
    // them, as the first sweep carried them), a chunk on a level whose squares all reached their
    // goals in that pass, and whose goals read the same inputs in this one (sameGoals), keeps
    // its multipliers whatever the step: they are carried over as published, so its final
    // colours are the published ones too, when the light from sources is (carried over too,
    // unless the pass relit every square: sameRaw). Its corner colours are also
    // when the final colours around it are as published. (The working block holds the values
    // of the pass before the last: they are copied.) Nothing from here on can fail, so the
    // settled flags of the last pass are replaced only by those of a pass that completes.
    const PassInputs& last = lighting.lastInputs;
    const WindowMove move = windowMove(map, inputs, last);
    const bool keepSettled = lighting.skipSteadyChunks && lighting.haveLastInputs &&
                             inputs.levelCount == last.levelCount && move.known &&
                             std::memcmp(inputs.frame, last.frame, sizeof inputs.frame) == 0;
    const bool moved = move.x != 0 || move.y != 0;
    // Modulo 2^n, added to a window index.
    const size_t shift = size_t(int64_t(move.y) * CHUNK_SIZE * w + int64_t(move.x) * CHUNK_SIZE);
    bool levelKept[LEVELS] = {};
    for (int32_t d = 0; d < levels; ++d) {
        const LevelBlock& published = lighting.publishedLevels[d];
        levelKept[d] = keepSettled && published.originX == last.originX &&
                       published.originY == last.originY && (!moved || levelPlaced(map, d));
    }
    const size_t slots = map.chunks.size();
    std::swap(lighting.settledChunks, lighting.previousSettled);
    const std::vector<uint8_t>& previous = lighting.previousSettled;
    std::vector<uint8_t>& settled = lighting.settledChunks;
    settled.assign(slots * LEVELS, 1);
    std::vector<uint8_t>& kept = lighting.keptChunks;
    kept.assign(slots * LEVELS, 0);
    sweepChunks(
        map, levels, skip,
        [&](int32_t d, const LevelCells& cells, const Chunk& chunk, int32_t x0, int32_t y0,
            size_t slot) {
            LevelBlock& work = lighting.workingLevels[d];
            const LevelBlock& published = lighting.publishedLevels[d];
            const size_t at = size_t(d) * slots + slot;
            const int32_t cx = x0 / CHUNK_SIZE, cy = y0 / CHUNK_SIZE;
            if (levelKept[d] && chunk.lit && (!moved || movedWhole(map, move, cx, cy)) &&
                previous[size_t(d) * slots + chunkSlot(map, cx + move.x, cy + move.y)] &&
                sameGoals(work, published, cells, x0, y0, w, h, shift) &&
                (!lighting.relightAll || sameRaw(work, published, x0, y0, w, shift)) &&
                keepFinalColours(work, published, rowPresence(lighting, d), x0, y0, w, shift)) {
                kept[at] = 1;
            } else if (!updateDarknessBlock(work, cells, darkness, x0, y0, CHUNK_SIZE, CHUNK_SIZE,
                                            w)) {
                settled[at] = 0;
            }
        });
    sweepChunks(
        map, levels, skip,
        [&](int32_t d, const LevelCells& cells, const Chunk&, int32_t x0, int32_t y0, size_t slot) {
            LevelBlock& work = lighting.workingLevels[d];
            const LevelBlock& published = lighting.publishedLevels[d];
            const size_t at = size_t(d) * slots + slot;
            if (kept[at] && sameColoursAround(work, published, cells, x0, y0, w, h, shift)) {
                keepCorners(work, published, rowPresence(lighting, d), x0, y0, w, shift);
                kept[at] = 2;
            } else {
                updateVertexLightBlock(work, cells, x0, y0, CHUNK_SIZE, CHUNK_SIZE, w, h);
            }
        });

    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
            Chunk* chunk = chunkAt(map, cx, cy);
            if (chunk == nullptr) continue;
            chunk->lit = 1;
            const size_t slot = chunkSlot(map, cx, cy);
            if (skip[slot]) continue;
            bool allSettled = true;
            for (int32_t d = 0; d < levels; ++d) {
                allSettled = allSettled && settled[size_t(d) * slots + slot];
            }
            chunk->steady =
                sameInputs && allSettled && sameAsPublished(lighting, map, cx, cy, levels);
        }
    }
    lighting.lastInputs = inputs;
    lighting.haveLastInputs = true;
    lighting.passInterrupted = false;
    return true;
}

}  // namespace lumetra
