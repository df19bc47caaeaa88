// Per-level result buffers of a player state, and the per-square light contribution lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace lumetra {

/// One source that reached a square in a pass.
struct LightContribution {
    int32_t id;  ///< light, room-light or torch id; -1 for light through an opening
    int32_t x;   ///< source position [squares]
    int32_t y;
    int32_t z;
    uint32_t reach;   ///< low 8 bits used: 5 for lights, rooms, openings; torch range
    uint32_t colour;  ///< red bits 0-7, green 8-15, blue 16-23, kind 24-31
};

/// Contribution kinds, in bits 24..31 of LightContribution::colour.
enum ContributionKind : uint32_t { KindLight = 0, KindRoomLight = 1, KindTorch = 2 };

constexpr int32_t MAX_CONTRIBUTIONS = 5;

/// Up to five contributions, the first five to arrive.
struct LightContributionList {
    int32_t count;  ///< valid entries [0..5]
    LightContribution entries[MAX_CONTRIBUTIONS];
};
static_assert(sizeof(LightContribution) == 24, "contribution is 6 ints");
static_assert(sizeof(LightContributionList) == 124, "contribution list is 124 bytes");

/// The bit of roomLit set on squares inside a room light that is on for the player.
constexpr uint8_t ROOM_LIT = 0x01;

/// The results of one level for one window. Exchanging two blocks exchanges the origin and all
/// buffer pointers, never contents. Every buffer has widthSquares * heightSquares elements; the
/// element of world square (x, y) is at (y - originY) * widthSquares + (x - originX).
struct LevelBlock {
    int32_t originX = 0;  ///< world square of element 0
    int32_t originY = 0;
    uint8_t* flags = nullptr;   ///< 0x01 seen, 0x02 can see, 0x04 could see
    uint8_t* lightR = nullptr;  ///< final colour [0..255]
    uint8_t* lightG = nullptr;
    uint8_t* lightB = nullptr;
    uint8_t* rawR = nullptr;  ///< light from sources, saturating [0..255]
    uint8_t* rawG = nullptr;
    uint8_t* rawB = nullptr;
    float* darkMulti = nullptr;                  ///< current darkness multiplier
    float* targetDarkMulti = nullptr;            ///< value darkMulti moves toward
    uint32_t* vertLight[8] = {};                 ///< packed corner colours; 4..7 repeat 0..3
    LightContributionList* lightList = nullptr;  ///< lights, room lights, openings
    LightContributionList* torchList = nullptr;  ///< torches
    uint8_t* roomLit = nullptr;  ///< bit 0: inside a room light that is on for this player

    struct FreeStorage {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, FreeStorage> storage;  ///< the one allocation behind every buffer
};

/// Bytes one square costs in one level block (all twenty buffers).
constexpr size_t LEVEL_BYTES_PER_SQUARE = 7 * 1 + 10 * 4 + 2 * sizeof(LightContributionList) + 1;

/// A block of zeroed buffers for `squares` elements, origin (0, 0).
LevelBlock makeLevelBlock(size_t squares);
/// Exchanges origin and buffers of two blocks.
void swapLevelBlocks(LevelBlock& a, LevelBlock& b);

}  // namespace lumetra
