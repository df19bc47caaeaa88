#include "lighting/level_block.h"

#include <new>
#include <utility>

namespace lumetra {

LevelBlock makeLevelBlock(size_t squares) {
    // One zeroed allocation; 4-byte elements first so every buffer is aligned. calloc leaves
    // the pages of a large block untouched until the first pass writes them.
    void* storage = std::calloc(squares == 0 ? 1 : squares, LEVEL_BYTES_PER_SQUARE);
    if (storage == nullptr) throw std::bad_alloc();
    LevelBlock block;
    block.storage.reset(storage);
    auto* p = static_cast<unsigned char*>(storage);
    block.darkMulti = reinterpret_cast<float*>(p);
    p += squares * sizeof(float);
    block.targetDarkMulti = reinterpret_cast<float*>(p);
    p += squares * sizeof(float);
    for (auto& corner : block.vertLight) {
        corner = reinterpret_cast<uint32_t*>(p);
        p += squares * sizeof(uint32_t);
    }
    block.lightList = reinterpret_cast<LightContributionList*>(p);
    p += squares * sizeof(LightContributionList);
    block.torchList = reinterpret_cast<LightContributionList*>(p);
    p += squares * sizeof(LightContributionList);
    uint8_t** bytes[] = {&block.flags, &block.lightR, &block.lightG, &block.lightB,
                         &block.rawR,  &block.rawG,   &block.rawB,   &block.roomLit};
    for (uint8_t** buffer : bytes) {
        *buffer = p;
        p += squares;
    }
    return block;
}

void swapLevelBlocks(LevelBlock& a, LevelBlock& b) {
    std::swap(a, b);
}

}  // namespace lumetra
