/*
 * Builds a one-level player state for the line-of-sight benchmarks by creating every chunk of the
 * window and every level-0 square directly in the engine's records, then placing each chunk into
 * the state's chunk map; the callback supplies each square's block mask, and every square gets
 * room -1.
 */
#include "flat_window.h"

#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::bench {

std::unique_ptr<PlayerState> buildFlatWindow(
    int32_t side, const std::function<uint32_t(int32_t x, int32_t y)>& blockMaskOf) {
    // side / CHUNK_SIZE truncates, so a side that is not a whole number of chunks loses its
    // remainder from the window.
    std::unique_ptr<PlayerState> state = createState(0, 0, 0, side / CHUNK_SIZE, side / CHUNK_SIZE);
    for (int32_t cx = 0; cx < side / CHUNK_SIZE; ++cx) {
        for (int32_t cy = 0; cy < side / CHUNK_SIZE; ++cy) {
            auto chunk = std::make_unique<Chunk>();
            chunk->chunkX = cx;
            chunk->chunkY = cy;
            chunk->maxLevel = 0;
            for (int32_t lx = 0; lx < CHUNK_SIZE; ++lx) {
                for (int32_t ly = 0; ly < CHUNK_SIZE; ++ly) {
                    auto square = std::make_unique<Square>();
                    square->x = cx * CHUNK_SIZE + lx;
                    square->y = cy * CHUNK_SIZE + ly;
                    square->roomId = -1;
                    square->blockMask = blockMaskOf(square->x, square->y);
                    *squareSlot(*chunk, lx, ly, 0) = std::move(square);
                }
            }
            placeChunk(state->chunkMap, std::move(chunk), state->returnedSquares);
        }
    }
    return state;
}

}  // namespace lumetra::bench
