#include "world/chunk_map.h"

#include "state/player_state.h"
#include "core/wrap.h"
#include "world/square.h"

namespace lumetra {

ChunkMap* createChunkMap(PlayerState* state, int32_t minChunkX, int32_t minChunkY,
                         int32_t widthChunks, int32_t heightChunks) {
    auto* map = new ChunkMap();
    map->state = state;
    map->minChunkX = minChunkX;
    map->minChunkY = minChunkY;
    map->widthChunks = widthChunks;
    map->heightChunks = heightChunks;
    try {
        const size_t count = size_t(widthChunks) * size_t(heightChunks);
        map->chunks.assign(count, nullptr);
        map->chunkLit.assign(count, 0);
    } catch (...) {
        delete map;
        throw;
    }
    return map;
}

void destroyChunkMap(ChunkMap* map) {
    if (map == nullptr) return;
    for (Chunk*& chunk : map->chunks) {
        if (chunk != nullptr) freeChunk(chunk);
        chunk = nullptr;
    }
    delete map;
}

Chunk* getChunk(ChunkMap* map, int32_t chunkX, int32_t chunkY) {
    const int64_t cx = int64_t(chunkX) - map->minChunkX;
    const int64_t cy = int64_t(chunkY) - map->minChunkY;
    if (cx < 0 || cx >= map->widthChunks || cy < 0 || cy >= map->heightChunks) return nullptr;
    return chunkSlotAt(map, int32_t(cx), int32_t(cy));
}

void releaseChunk(ChunkMap* map, Chunk* chunk) {
    RecyclePool<Square>& returned = map->state->returnedSquares;
    for (int32_t lx = 0; lx < CHUNK_SIZE; ++lx) {
        for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
            for (int32_t z = 0; z <= chunk->maxLevel && z < LEVELS; ++z) {
                Square** slot = squareSlot(chunk, lx, ly, z);
                if (*slot == nullptr) continue;
                returned.push_back(*slot);  // the square keeps its objects
                *slot = nullptr;
            }
        }
    }
    freeChunk(chunk);
}

void placeChunk(ChunkMap* map, Chunk* chunk) {
    const int64_t cx = int64_t(chunk->chunkX) - map->minChunkX;
    const int64_t cy = int64_t(chunk->chunkY) - map->minChunkY;
    if (cx < 0 || cx >= map->widthChunks || cy < 0 || cy >= map->heightChunks) {
        releaseChunk(map, chunk);  // the window moved away since the chunk was recorded
        return;
    }
    Chunk*& slot = chunkSlotAt(map, int32_t(cx), int32_t(cy));
    if (slot != nullptr) {
        chunk->needsRelight = slot->needsRelight;
        chunk->lit = slot->lit;
        releaseChunk(map, slot);
    }
    slot = chunk;
}

namespace {

void releaseSlot(ChunkMap* map, int32_t cx, int32_t cy) {
    Chunk*& slot = chunkSlotAt(map, cx, cy);
    if (slot != nullptr) releaseChunk(map, slot);
    slot = nullptr;
}

}  // namespace

void scrollLeft(ChunkMap* map) {
    const int32_t w = map->widthChunks;
    for (int32_t cy = 0; cy < map->heightChunks; ++cy) {
        releaseSlot(map, w - 1, cy);
        for (int32_t cx = w - 1; cx >= 1; --cx) chunkSlotAt(map, cx, cy) = chunkSlotAt(map, cx - 1, cy);
        chunkSlotAt(map, 0, cy) = nullptr;
    }
    map->minChunkX = wrap32(int64_t(map->minChunkX) - 1);
    map->dirty = 1;
}

void scrollRight(ChunkMap* map) {
    const int32_t w = map->widthChunks;
    for (int32_t cy = 0; cy < map->heightChunks; ++cy) {
        releaseSlot(map, 0, cy);
        for (int32_t cx = 0; cx <= w - 2; ++cx) chunkSlotAt(map, cx, cy) = chunkSlotAt(map, cx + 1, cy);
        chunkSlotAt(map, w - 1, cy) = nullptr;
    }
    map->minChunkX = wrap32(int64_t(map->minChunkX) + 1);
    map->dirty = 1;
}

void scrollUp(ChunkMap* map) {
    const int32_t h = map->heightChunks;
    for (int32_t cx = 0; cx < map->widthChunks; ++cx) {
        releaseSlot(map, cx, h - 1);
        for (int32_t cy = h - 1; cy >= 1; --cy) chunkSlotAt(map, cx, cy) = chunkSlotAt(map, cx, cy - 1);
        chunkSlotAt(map, cx, 0) = nullptr;
    }
    map->minChunkY = wrap32(int64_t(map->minChunkY) - 1);
    map->dirty = 1;
}

void scrollDown(ChunkMap* map) {
    const int32_t h = map->heightChunks;
    for (int32_t cx = 0; cx < map->widthChunks; ++cx) {
        releaseSlot(map, cx, 0);
        for (int32_t cy = 0; cy <= h - 2; ++cy) chunkSlotAt(map, cx, cy) = chunkSlotAt(map, cx, cy + 1);
        chunkSlotAt(map, cx, h - 1) = nullptr;
    }
    map->minChunkY = wrap32(int64_t(map->minChunkY) + 1);
    map->dirty = 1;
}

void resetOrigin(ChunkMap* map, int32_t minChunkX, int32_t minChunkY) {
    for (int32_t cy = 0; cy < map->heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map->widthChunks; ++cx) releaseSlot(map, cx, cy);
    }
    map->minChunkX = minChunkX;
    map->minChunkY = minChunkY;
    map->dirty = 1;
}

}  // namespace lumetra
