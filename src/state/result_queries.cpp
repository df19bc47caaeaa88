/*
 * Answers queries on a state's published lighting results. locatePublished turns a world square
 * into a PublishedSquare, that is a level block and an index into it; the readers below take that
 * pair and index the block's arrays directly. So a caller locates a square first and then reads
 * its flags, dark multipliers, colour channels, corner colours, or a packed record of its
 * lighting. chunkLightingDone answers per chunk from the map's lit flags, measured from level 0's
 * published origin.
 */
#include "state/result_queries.h"

#include "core/numeric.h"
#include "core/result_flags.h"
#include "lighting/level_block.h"
#include "state/player_state.h"
#include "world/window_index.h"

namespace lumetra {

bool locatePublished(const PlayerState* state, int32_t x, int32_t y, int32_t z,
                     PublishedSquare& where) {
    // The unsigned cast rejects negative levels along with those above 7 in one comparison; for
    // example, z = -1 becomes 4294967295.
    if (static_cast<uint32_t>(z) > 7u) return false;
    const LevelBlock& block = state->lighting.publishedLevels[z];
    const ChunkMap& map = state->chunkMap;
    // A window reaching past the 32-bit range holds squares no coordinate can name: it answers
    // nothing rather than let a coordinate alias one of them.
    if (!windowAddressable(block.originX, block.originY, map.widthSquares, map.heightSquares)) {
        return false;
    }
    int64_t wx, wy;
    // On success, wx and wy are the square's offsets inside the window; any square outside the
    // window answers false.
    if (!windowPosition(x, y, block.originX, block.originY, map.widthSquares, map.heightSquares, wx,
                        wy)) {
        return false;
    }
    if (block.squares == 0) {
        // A level no pass has used yet: its results are all zero, as created.
        where.block = &zeroLevelBlock();
        where.index = 0;
        return true;
    }
    where.block = &block;
    where.index = windowIndex(wx, wy, map.widthSquares);
    return true;
}

uint8_t publishedFlags(const PublishedSquare& where) {
    return where.block->flags[where.index];
}

float publishedDarkMulti(const PublishedSquare& where) {
    return where.block->darkMulti[where.index];
}

float publishedTargetDarkMulti(const PublishedSquare& where) {
    return where.block->targetDarkMulti[where.index];
}

float publishedLightInfo(const PublishedSquare& where, int32_t channel) {
    const LevelBlock& b = *where.block;
    // Channels 0 and 1 read themselves and every other value reads channel 2; a stored 255 gives
    // 1.0.
    const uint8_t value = colourChannel(b.light[where.index], channel == 0   ? 0
                                                              : channel == 1 ? 1
                                                                             : 2);
    return static_cast<float>(value) / 255.0f;
}

int32_t publishedVertLight(const PublishedSquare& where, int32_t corner) {
    // The unsigned cast also rejects negative corners, which then read as 0.
    if (static_cast<uint32_t>(corner) > 7u) return 0;
    // Corners 4..7 repeat corners 0..3.
    return static_cast<int32_t>(cornerColourAt(*where.block, where.index, corner & 3));
}

namespace {

int32_t* writeContribution(int32_t* out, const LightContribution& c) {
    out[0] = c.id;
    out[1] = c.x;
    out[2] = c.y;
    out[3] = c.z;
    // Only the low eight bits of reach are written.
    out[4] = static_cast<int32_t>(c.reach & 0xFFu);
    out[5] = static_cast<int32_t>(c.colour);
    return out + 6;
}

}  // namespace

// Writes flags (masked), light, both dark multipliers scaled by 100000, corners 0..3 twice, the
// count n, then six ints per contribution, and returns the ints written. For example, 3 lights and
// 2 torches with a larger MAX_CONTRIBUTIONS give n = 5 and return 43; out must hold 13 + 6 *
// MAX_CONTRIBUTIONS ints.
int32_t fillSquareLighting(const PublishedSquare& where, int32_t* out) {
    const LevelBlock& b = *where.block;
    const size_t i = where.index;
    out[0] = b.flags[i] & VISIBILITY_FLAGS;
    out[1] = int32_t(b.light[i]);
    // For example, a darkMulti of 0.5 is written as 50000, truncated rather than rounded.
    out[2] = truncToInt32(static_cast<double>(b.darkMulti[i]) * 100000.0);
    out[3] = truncToInt32(static_cast<double>(b.targetDarkMulti[i]) * 100000.0);
    for (int k = 0; k < 8; ++k) out[4 + k] = static_cast<int32_t>(cornerColourAt(b, i, k & 3));
    const uint32_t handle = b.lists[i];
    const int32_t lightCount = contributionCount(b.contributions, handle, ContributionList::Lights);
    const int32_t torchCount =
        contributionCount(b.contributions, handle, ContributionList::Torches);
    const int32_t total = lightCount + torchCount;
    const int32_t n = total < MAX_CONTRIBUTIONS ? total : MAX_CONTRIBUTIONS;
    out[12] = n;
    int32_t* next = out + 13;
    int32_t written = 0;
    for (ContributionList which : {ContributionList::Lights, ContributionList::Torches}) {
        forEachContribution(b.contributions, handle, which, [&](const LightContribution& c) {
            // Lights come before torches, and writing stops once n contributions are out while the
            // count goes on.
            if (written < n) next = writeContribution(next, c);
            ++written;
        });
    }
    return 13 + 6 * n;
}

bool chunkLightingDone(const PlayerState* state, int32_t chunkX, int32_t chunkY) {
    const LevelBlock& published = state->lighting.publishedLevels[0];
    const ChunkMap& map = state->chunkMap;
    // Chunk offsets are measured from level 0's published origin divided by CHUNK_SIZE, so they
    // follow the window the results were published for.
    const int64_t cx = int64_t(chunkX) - published.originX / CHUNK_SIZE;
    const int64_t cy = int64_t(chunkY) - published.originY / CHUNK_SIZE;
    // A chunk outside the window reports false, as if it were not lit.
    if (cx < 0 || cx >= map.widthChunks || cy < 0 || cy >= map.heightChunks) return false;
    return map.chunkLit[chunkLitIndex(map, cx, cy)] != 0;
}

}  // namespace lumetra
