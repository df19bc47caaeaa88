// Visibility of one square: the view cone and line of sight decide can-see and could-see,
// the target darkness follows from what the player sees or remembers, and torches brighten
// visible squares on the player's level.
#include "lighting/visibility.h"

#include <cmath>

#include "core/numeric.h"
#include "core/result_flags.h"
#include "lighting/contributions.h"
#include "lighting/frame_inputs.h"
#include "lighting/lighting_state.h"
#include "lights/light.h"
#include "traversal/line_of_sight.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

/// Normalises (x, y) in place; the zero vector stays zero. Returns the length.
float normalise(float& x, float& y) {
    // When x and y are so small that their squares underflow, length is 0 while they are not;
    // zeroing them then keeps the vector zero, as the caller expects.
    const float length = std::sqrt(x * x + y * y);
    if (length != 0.0f) {
        x = x / length;
        y = y / length;
    } else {
        x = 0.0f;
        y = 0.0f;
    }
    return length;
}

/// Adds the light of one torch to a visible square's target; true when it lit the square.
bool applyTorch(const Torch* torch, int32_t id, const Square* square, float centreX, float centreY,
                const PlayerRecord* player, float& target, LevelBlock& work, size_t i) {
    // Each field is loaded once, so later steps use one value per field even if updateTorch
    // rewrites the torch meanwhile, though fields may come from different updates.
    const float tx = torch->x.load(relaxed);
    const float ty = torch->y.load(relaxed);
    const float tz = torch->z.load(relaxed);
    float dirX = torch->dirX.load(relaxed);
    float dirY = torch->dirY.load(relaxed);
    const float range = torch->range.load(relaxed);
    const float strength = torch->strength.load(relaxed);
    const bool cone = torch->cone.load(relaxed);
    const float coneDot = torch->coneDot.load(relaxed);
    const int32_t focus = torch->focus.load(relaxed);

    float ux = tx - centreX;
    float uy = ty - centreY;
    const float tdist = normalise(ux, uy);
    normalise(dirX, dirY);
    // u points from the square's centre to the torch, so a square straight ahead of the torch's
    // facing gives tdot near -1.
    float tdot = ux * dirX + uy * dirY;
    // Example with range 10, tdist 5 and tdot -0.5: focus 2 gives -0.5 * 10 / 5 = -1.0, and focus
    // 4 gives -0.5 - 10 / (4 * 5) = -1.0.
    if (focus >= 1 && focus <= 3) {
        tdot = (tdot * range) / tdist;
    } else if (focus >= 4) {
        tdot = tdot - range / (static_cast<float>(focus) * tdist);
    }
    const int32_t torchX = truncToInt32(tx);
    const int32_t torchY = truncToInt32(ty);
    const int32_t torchZ = truncToInt32(tz);
    // The torch's own square is taken as straight ahead, whatever its facing.
    if (torchX == square->x && torchY == square->y && torchZ == square->z) tdot = -1.0f;

    // Measured to the square's corner, not its centre: a torch at (3.5, 3.5) with range 5 reaches
    // square (0, 0) because 24.5 < 25.
    const float ex = tx - static_cast<float>(square->x);
    const float ey = ty - static_cast<float>(square->y);
    // A cone torch needs tdot below -coneDot; any other torch only leaves out squares nearly
    // behind it (tdot 0.8 or more).
    const bool inBeam = range * range > ex * ex + ey * ey &&
                        ((cone && tdot < -coneDot) || tdot == -1.0f || (!cone && tdot < 0.8f));
    // The square must be on the player's level (the torch's own level is not compared here).
    if (!(tdist < range) || !inBeam || square->z != truncToInt32(player->z)) return false;

    const float t = clampOrLow(tdist / range, 0.0f, 1.0f);
    // Example: tdist 2, range 8 and strength 1 give t = 0.25 and add = 2.25, so a target of 0.75
    // becomes min(3.0, 2.5) = 2.5.
    const float add = ((1.0f - t) * strength) * 3.0f;
    target = minOf(target + add, 2.5f);
    addContribution(work.contributions, work.lists[i], ContributionList::Torches, id, torchX,
                    torchY, torchZ, truncToInt32(range), add, add, add, KindTorch);
    return true;
}

}  // namespace

VisibilitySetup makeVisibilitySetup(const LightingState& lighting, const ChunkMap& map,
                                    const FrameInputs& frame) {
    const PlayerRecord* player = lighting.player.get();
    VisibilitySetup setup{};
    setup.player = player;
    setup.scalar0 = frame.scalar0;
    // Daylight 0.4 gives 0.75 and 1.3 gives 1.0.
    setup.visibleTarget = maxOf(0.75f, minOf(frame.scalar0, 1.0f));
    setup.seeAll = player->seeAll && !player->seeAllSuppressed;
    setup.lookX = player->lookX;
    setup.lookY = player->lookY;
    normalise(setup.lookX, setup.lookY);
    // Example: nearFactor 0.25 and nearDistance 4 give 3.0.
    setup.nearLimit = (1.0f - player->nearFactor) * player->nearDistance;
    setup.viewerX = truncToInt32(player->x);
    setup.viewerY = truncToInt32(player->y);
    setup.viewerZ = truncToInt32(player->z);
    setup.sight =
        makeLosView(map, *lighting.los, setup.viewerX, setup.viewerY, setup.viewerZ, false);
    return setup;
}

bool inViewCone(const VisibilitySetup& setup, const Square* square, float centreX, float centreY) {
    const PlayerRecord* player = setup.player;
    float vx = player->x - centreX;
    float vy = player->y - centreY;
    const float dist = normalise(vx, vy);
    float dot = vx * setup.lookX + vy * setup.lookY;
    // v points from the square to the player, so squares ahead along the look give dot near -1;
    // the player's square and near squares are forced to -1 and pass any threshold of -1 or more.
    if (square == player->square || dist < setup.nearLimit) dot = -1.0f;
    return dot <= player->coneThreshold;
}

float rememberedTarget(const Square* square, const PlayerRecord* player, float scalar0,
                       bool couldSee) {
    // Example with daylight 1.0: an unroomed square, not in sight, seen from inside a room gives
    // 0.5 * 0.5 * 0.85 = 0.2125.
    float target = couldSee ? scalar0 * 0.94f : scalar0 * 0.5f;
    const Square* here = player->square;
    if (square->roomId == -1) {
        if (here->roomId != -1) target = target * 0.5f;
    } else {
        if (here->roomId != -1 && here->buildingId == square->buildingId) {
            if (!couldSee && here->roomId != square->roomId) target = 0.0f;
        } else {
            // Player outside any room, or in another building: remembered room squares go dark.
            target = 0.0f;
        }
        target = target * 0.7f;
    }
    return target * 0.85f;
}

bool applyTorches(LightingState& lighting, const PlayerRecord* player, const Square* square,
                  float centreX, float centreY, float& target, LevelBlock& work, size_t i) {
    bool torchLit = false;
    // Every live torch is applied, so lights add up until the 2.5 cap, and markedTime is stamped
    // whenever one lights the square.
    for (const Torch* torch : lighting.stateTorches) {
        const int32_t id = torch->id.load(relaxed);
        if (id == 0) continue;
        if (applyTorch(torch, id, square, centreX, centreY, player, target, work, i)) {
            lighting.markedTime = lighting.updateTime;
            torchLit = true;
        }
    }
    return torchLit;
}

}  // namespace lumetra
