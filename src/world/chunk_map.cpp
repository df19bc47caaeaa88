#include "world/chunk_map.h"

#include <utility>

#include "core/wrap.h"

namespace lumetra {

ChunkMap makeChunkMap(int32_t minChunkX, int32_t minChunkY, int32_t widthChunks,
                      int32_t heightChunks) {
    ChunkMap map;
    map.minChunkX = minChunkX;
    map.minChunkY = minChunkY;
    map.widthChunks = widthChunks;
    map.heightChunks = heightChunks;
    map.widthSquares = widthChunks * CHUNK_SIZE;
    map.heightSquares = heightChunks * CHUNK_SIZE;
    const size_t count = size_t(widthChunks) * size_t(heightChunks);
    map.chunks.resize(count);
    map.chunkLit.assign(count, 0);
    updateWindowOrigin(map);
    return map;
}

Chunk* getChunk(ChunkMap& map, int32_t chunkX, int32_t chunkY) {
    const int64_t cx = int64_t(chunkX) - map.minChunkX;
    const int64_t cy = int64_t(chunkY) - map.minChunkY;
    if (cx < 0 || cx >= map.widthChunks || cy < 0 || cy >= map.heightChunks) return nullptr;
    return chunkAt(map, int32_t(cx), int32_t(cy));
}

void releaseChunk(std::unique_ptr<Chunk> chunk, RecyclePool<Square>& returned) {
    for (int32_t lx = 0; lx < CHUNK_SIZE; ++lx) {
        for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
            for (int32_t z = 0; z <= chunk->maxLevel && z < LEVELS; ++z) {
                std::unique_ptr<Square>& slot = *squareSlot(*chunk, lx, ly, z);
                if (slot != nullptr) returned.push_back(std::move(slot));  // objects stay on it
            }
        }
    }
}

void placeChunk(ChunkMap& map, std::unique_ptr<Chunk> chunk, RecyclePool<Square>& returned) {
    const int64_t cx = int64_t(chunk->chunkX) - map.minChunkX;
    const int64_t cy = int64_t(chunk->chunkY) - map.minChunkY;
    if (cx < 0 || cx >= map.widthChunks || cy < 0 || cy >= map.heightChunks) {
        releaseChunk(std::move(chunk), returned);
        return;
    }
    std::unique_ptr<Chunk>& slot = chunkSlotAt(map, int32_t(cx), int32_t(cy));
    if (slot != nullptr) {
        chunk->needsRelight = slot->needsRelight;
        chunk->lit = slot->lit;
        releaseChunk(std::move(slot), returned);
    }
    slot = std::move(chunk);
}

namespace {

void releaseSlot(ChunkMap& map, int32_t cx, int32_t cy, RecyclePool<Square>& returned) {
    std::unique_ptr<Chunk>& slot = chunkSlotAt(map, cx, cy);
    if (slot != nullptr) releaseChunk(std::move(slot), returned);
}

}  // namespace

void scrollLeft(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t w = map.widthChunks;
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        releaseSlot(map, w - 1, cy, returned);
        for (int32_t cx = w - 1; cx >= 1; --cx) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx - 1, cy));
        }
    }
    map.minChunkX = wrap32(int64_t(map.minChunkX) - 1);
    map.dirty = 1;
}

void scrollRight(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t w = map.widthChunks;
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        releaseSlot(map, 0, cy, returned);
        for (int32_t cx = 0; cx <= w - 2; ++cx) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx + 1, cy));
        }
    }
    map.minChunkX = wrap32(int64_t(map.minChunkX) + 1);
    map.dirty = 1;
}

void scrollUp(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t h = map.heightChunks;
    for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
        releaseSlot(map, cx, h - 1, returned);
        for (int32_t cy = h - 1; cy >= 1; --cy) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx, cy - 1));
        }
    }
    map.minChunkY = wrap32(int64_t(map.minChunkY) - 1);
    map.dirty = 1;
}

void scrollDown(ChunkMap& map, RecyclePool<Square>& returned) {
    const int32_t h = map.heightChunks;
    for (int32_t cx = 0; cx < map.widthChunks; ++cx) {
        releaseSlot(map, cx, 0, returned);
        for (int32_t cy = 0; cy <= h - 2; ++cy) {
            chunkSlotAt(map, cx, cy) = std::move(chunkSlotAt(map, cx, cy + 1));
        }
    }
    map.minChunkY = wrap32(int64_t(map.minChunkY) + 1);
    map.dirty = 1;
}

void resetOrigin(ChunkMap& map, int32_t minChunkX, int32_t minChunkY,
                 RecyclePool<Square>& returned) {
    for (int32_t cy = 0; cy < map.heightChunks; ++cy) {
        for (int32_t cx = 0; cx < map.widthChunks; ++cx) releaseSlot(map, cx, cy, returned);
    }
    map.minChunkX = minChunkX;
    map.minChunkY = minChunkY;
    map.dirty = 1;
}

void updateWindowOrigin(ChunkMap& map) {
    map.originX = wrap32(int64_t(map.minChunkX) * CHUNK_SIZE);
    map.originY = wrap32(int64_t(map.minChunkY) * CHUNK_SIZE);
}

void linkNeighbours(ChunkMap& map, Square* square) {
    static constexpr int32_t offsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                              {1, 0},  {1, 1},   {0, 1},  {-1, 1}};
    for (int slot = 0; slot < 8; ++slot) {
        square->neighbours[slot] =
            squareAt(map, wrap32(int64_t(square->x) + offsets[slot][0]),
                     wrap32(int64_t(square->y) + offsets[slot][1]), square->z);
    }
}

}  // namespace lumetra
