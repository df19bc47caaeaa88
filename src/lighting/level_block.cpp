/*
 * Lays out all per-square buffers of a level block in one zeroed allocation, swaps blocks
 * wholesale, and supplies a shared all-zero one-square block. It also reports the memory a block
 * holds, including its contribution store.
 */
#include "lighting/level_block.h"

#include <new>
#include <utility>

namespace lumetra {

void allocateLevelBlock(LevelBlock& block, size_t squares) {
    // One zeroed allocation; 4-byte elements first so every buffer is aligned. calloc leaves
    // the pages of a large block untouched until the first pass writes them.
    void* storage = std::calloc(squares == 0 ? 1 : squares, LEVEL_BYTES_PER_SQUARE);
    // This throws before any field of the block is touched, so a failed allocation leaves the old
    // buffers in place.
    if (storage == nullptr) throw std::bad_alloc();
    auto* p = static_cast<unsigned char*>(storage);
    // Replacing the owner frees the previous allocation.
    block.storage.reset(storage);
    block.squares = squares;
    block.darkMulti = reinterpret_cast<float*>(p);
    p += squares * sizeof(float);
    block.targetDarkMulti = reinterpret_cast<float*>(p);
    p += squares * sizeof(float);
    block.lists = reinterpret_cast<uint32_t*>(p);
    p += squares * sizeof(uint32_t);
    block.light = reinterpret_cast<uint32_t*>(p);
    p += squares * sizeof(uint32_t);
    block.corners = p;
    p += squares * CORNERS_BYTES;
    // The single-byte buffers come last and need no alignment. The layout totals
    // LEVEL_BYTES_PER_SQUARE, 32 bytes per square.
    uint8_t** bytes[] = {&block.flags, &block.rawR, &block.rawG, &block.rawB};
    for (uint8_t** buffer : bytes) {
        *buffer = p;
        p += squares;
    }
}

void swapLevelBlocks(LevelBlock& a, LevelBlock& b) {
    std::swap(a, b);
}

const LevelBlock& zeroLevelBlock() {
    // The lambda runs once; every pointer refers to static zeroed arrays, so the block stays valid
    // for the whole program.
    static const LevelBlock zero = [] {
        static float floats[2] = {};
        static uint32_t words[2] = {};
        static uint8_t bytes[4 + CORNERS_BYTES] = {};
        LevelBlock block;
        block.squares = 1;
        block.darkMulti = &floats[0];
        block.targetDarkMulti = &floats[1];
        block.lists = &words[0];
        block.light = &words[1];
        block.flags = &bytes[0];
        block.rawR = &bytes[1];
        block.rawG = &bytes[2];
        block.rawB = &bytes[3];
        block.corners = &bytes[4];
        return block;
    }();
    return zero;
}

size_t levelBlockBytes(const LevelBlock& block) {
    const ContributionStore& c = block.contributions;
    // Capacity rather than size is counted, since reserved pool space is held even when unused.
    return block.squares * LEVEL_BYTES_PER_SQUARE +
           c.entries.capacity() * sizeof(ContributionStore::Entry) +
           c.lists.capacity() * sizeof(ContributionStore::Lists);
}

}  // namespace lumetra
