// Per-square visibility: the seen, can-see and could-see flags, the target darkness and torches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/result_flags.h"
#include "lighting/level_block.h"
#include "lighting/lighting_state.h"
#include "lighting/player_record.h"
#include "traversal/line_of_sight.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

struct ChunkMap;
struct FrameInputs;
struct LightingState;
struct PlayerRecord;
struct Square;

/// What the visibility step of one pass works out once: the player's look direction
/// normalised, the viewer's square, the near-square distance and the target of a visible
/// square.
struct VisibilitySetup {
    const PlayerRecord* player;
    float scalar0;                      ///< the frame's daylight
    float visibleTarget;                ///< max(0.75, min(scalar0, 1.0))
    bool seeAll;                        ///< seeAll and not suppressed
    float lookX, lookY;                 ///< look direction, unit length (or zero)
    float nearLimit;                    ///< squares nearer than this are seen whatever the cone
    int32_t viewerX, viewerY, viewerZ;  ///< the player's square, truncated toward zero
    LosView sight;  ///< the lines of sight from the viewer over the pass's window, doors closed
};

/// The setup of this pass from the lighting state's player record and the frame inputs, over
/// `map`'s window as it stands (its line-of-sight view holds while the window does).
VisibilitySetup makeVisibilitySetup(const LightingState& lighting, const ChunkMap& map,
                                    const FrameInputs& frame);

/// Whether the player's view cone takes in the square whose centre is (centreX, centreY).
bool inViewCone(const VisibilitySetup& setup, const Square* square, float centreX, float centreY);

/// Target darkness of a square the player has seen but does not see now.
float rememberedTarget(const Square* square, const PlayerRecord* player, float scalar0,
                       bool couldSee);

/// Adds the light of the player's torches to a visible square's target, with their
/// contributions; true when one of them lit the square.
bool applyTorches(LightingState& lighting, const PlayerRecord* player, const Square* square,
                  float centreX, float centreY, float& target, LevelBlock& work, size_t i);

/// The working block of a level and the arrays of it the visibility step writes, copied out
/// once per level (a store of a byte could otherwise change any of them: they would be read
/// again after each).
struct VisibilityLevel {
    LevelBlock* work;
    uint8_t* flags;
    float* targetDarkMulti;
};

inline VisibilityLevel visibilityLevel(LevelBlock& work) {
    return {&work, work.flags, work.targetDarkMulti};
}

/// Where a square stands: its coordinates, read from its record or, on a level whose squares
/// all stand where the window places them, from its window position (no read of the record).
struct SquarePosition {
    int32_t x, y, z;
};

inline SquarePosition positionOf(const Square* square) {
    return {square->x, square->y, square->z};
}

/// Decides the flags and target darkness of the square at window index i in `level`, the
/// working block of its level, standing at `at`, from the player, the line of sight and the
/// torches. Returns whether a torch lit the square. (Inline: the first sweep calls it for
/// every square; `sight` is losQuery(setup.sight), kept by the sweep.)
inline bool updateSquareVisibility(LightingState& lighting, const VisibilitySetup& setup,
                                   const LosQuery& sight, const VisibilityLevel& level,
                                   const Square* square, SquarePosition at, size_t i) {
    const PlayerRecord* player = setup.player;
    uint8_t* const flags = level.flags;

    if (setup.seeAll) {
        flags[i] = uint8_t(flags[i] | VISIBILITY_FLAGS);
        level.targetDarkMulti[i] = setup.visibleTarget;
        return false;
    }
    bool seen = (flags[i] & FlagSeen) != 0;
    if (player->square == nullptr) return false;

    const float centreX = static_cast<float>(at.x) + 0.5f;
    const float centreY = static_cast<float>(at.y) + 0.5f;
    const bool couldSee = lineOfSight(sight, at.x, at.y, at.z) != Blocked;
    // The view cone matters only for a square the line of sight reaches.
    const bool canSee = couldSee && inViewCone(setup, square, centreX, centreY);
    float target = 0.0f;
    bool torchLit = false;
    if (canSee) {
        seen = true;
        target = setup.visibleTarget;
        torchLit = applyTorches(lighting, player, square, centreX, centreY, target, *level.work, i);
    } else if (seen) {
        target = rememberedTarget(square, player, setup.scalar0, couldSee);
    }

    flags[i] = uint8_t((flags[i] & ~VISIBILITY_FLAGS) | (seen ? FlagSeen : 0) |
                       (canSee ? FlagCanSee : 0) | (couldSee ? FlagCouldSee : 0));
    level.targetDarkMulti[i] = target;
    return torchLit;
}

}  // namespace lumetra
