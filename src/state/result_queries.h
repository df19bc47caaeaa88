// Reading the published results of a player state, square by square (main thread).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetra {

struct LevelBlock;
struct PlayerState;

/// Elements getSquareLighting writes at most: 13 fixed and five contributions of six.
constexpr int32_t SQUARE_LIGHTING_INTS = 43;

/// A square's place in the published results.
struct PublishedSquare {
    const LevelBlock* block;
    size_t index;
};

/// Finds world square (x, y, z) in the published block of level z; false outside it.
bool locatePublished(const PlayerState* state, int32_t x, int32_t y, int32_t z,
                     PublishedSquare& where);

uint8_t publishedFlags(const PublishedSquare& where);
float publishedDarkMulti(const PublishedSquare& where);
float publishedTargetDarkMulti(const PublishedSquare& where);
/// Channel 0 red, 1 green, anything else blue, as byte / 255.
float publishedLightInfo(const PublishedSquare& where, int32_t channel);
/// Corner 0..7 as stored; 0 for any other corner.
int32_t publishedVertLight(const PublishedSquare& where, int32_t corner);
/// Fills the 43-int layout; returns how many leading elements were written.
int32_t fillSquareLighting(const PublishedSquare& where, int32_t* out);
/// Whether the chunk was lit when results were last published.
bool chunkLightingDone(const PlayerState* state, int32_t chunkX, int32_t chunkY);

}  // namespace lumetra
