// The player record: where the player is, where they look and how their vision behaves.
#pragma once

#include <cstdint>

namespace lumetra {

struct Square;

/// One record per playerSet command; the lighting state's `player` holds the one in force.
struct PlayerRecord {
    const Square* square = nullptr;  ///< square under the player, found after every replay
    float x = 0.0f;                  ///< position [squares]
    float y = 0.0f;
    float z = 0.0f;      ///< level; truncated toward zero
    float lookX = 0.0f;  ///< look direction, any length
    float lookY = 0.0f;
    bool seeAll = false;            ///< everything counts as seen, unless suppressed
    bool seeAllSuppressed = false;  ///< cancels seeAll
    bool spareFlag = false;         ///< kept, read by nothing
    bool slowFade = false;          ///< slows the dark multiplier's step
    float nearDistance = 0.0f;      ///< distance of the near-square rule [squares]
    float nearFactor = 0.0f;        ///< fraction used with nearDistance
    float coneThreshold = 0.0f;     ///< dot-product limit of the view cone
};

}  // namespace lumetra
