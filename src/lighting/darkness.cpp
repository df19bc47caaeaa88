// The darkness step: a square's goal is its target blended with brighter neighbours of the
// same room; its current multiplier moves toward the goal at a rate per millisecond; its final
// colour is the frame colour scaled by darkness plus the light that reached it.
#include "lighting/darkness.h"

#include <cmath>

#include "core/numeric.h"
#include "core/result_flags.h"
#include "lighting/frame_inputs.h"
#include "lighting/lighting_state.h"
#include "world/square.h"

namespace lumetra {

namespace {

constexpr uint64_t TORCH_RECENT_NS = 2000000000ull;

/// The target blended with the targets of brighter same-room neighbours on the blend sides;
/// a brighter neighbour never seen counts without adding its value.
float blendedGoal(const Square* square, const LevelBlock& work, float own) {
    static constexpr struct {
        uint8_t bit;
        int slot;
    } sides[4] = {{BlendLeft, NLeft}, {BlendUp, NUp}, {BlendRight, NRight}, {BlendDown, NDown}};
    float sum = own;
    int32_t n = 1;
    for (const auto& side : sides) {
        const Square* neighbour = square->neighbours[side.slot];
        if ((square->flags & side.bit) == 0 || neighbour == nullptr ||
            neighbour->roomId != square->roomId) {
            continue;
        }
        const float other = work.targetDarkMulti[neighbour->windowIndex];
        if (!(other > own)) continue;
        n += 1;
        if ((work.flags[neighbour->windowIndex] & FlagSeen) != 0) sum = sum + other;
    }
    return sum / static_cast<float>(n);
}

/// The fade rate per millisecond toward the goal.
float fadeRate(const LightingState& lighting, const FrameInputs& frame, const Square* square,
               float goal, float cur) {
    float rate = frame.darkMultiRate;
    if (goal > cur) {
        rate = rate * 2.0f;
    } else if (cur > goal) {
        rate = rate * 1.5f;
        const uint64_t sinceTorch = uint64_t(lighting.updateTime) - uint64_t(lighting.markedTime);
        if (sinceTorch < TORCH_RECENT_NS) rate = rate * 10.0f;
        if (square->roomId == -1) rate = rate * 0.25f;
    }
    if (lighting.player->slowFade) rate = rate * 0.7f;
    return rate * 0.8f;
}

}  // namespace

void updateSquareDarkness(LightingState& lighting, const FrameInputs& frame, const Square* square) {
    LevelBlock& work = lighting.workingLevels[square->z];
    const uint16_t i = square->windowIndex;
    const bool inRoom = square->roomId != -1;
    float goal = work.targetDarkMulti[i];
    float cur = work.darkMulti[i];

    float e = frame.scalar0;
    if (inRoom) e = e * 0.5f;
    float g = 1.0f - e / frame.scalar2;
    if (!std::isnan(g)) {
        g = clampOrLow(g, 0.0f, 1.0f);
        goal = blendedGoal(square, work, goal);
    }
    float h = (e < e * g) ? e * g : e;
    if (h > 1.0f) h = 1.0f;

    const float rate = fadeRate(lighting, frame, square, goal, cur);
    const uint64_t elapsed = uint64_t(lighting.updateTime) - uint64_t(lighting.previousUpdateTime);
    float step =
        static_cast<float>((static_cast<double>(elapsed) / 1000000.0) * static_cast<double>(rate));
    if (!(step > 0.0f)) step = 0.0f;
    if (!std::isfinite(cur)) cur = std::isfinite(goal) ? goal : 0.0f;
    if (goal > cur) {
        cur = minOf(cur + step, goal);
    } else if (cur > goal) {
        cur = maxOf(cur - step, goal);
    }

    float w = inRoom ? cur : cur * 2.0f;
    if (w > 1.0f) w = 1.0f;
    float red = (frame.colour.red * h) * cur;
    float green = (frame.colour.green * h) * cur;
    float blue = (frame.colour.blue * h) * cur;
    const uint8_t rawR = work.rawR[i];
    const uint8_t rawG = work.rawG[i];
    const uint8_t rawB = work.rawB[i];
    if (int32_t(rawR) + rawG + rawB > 0) {
        red = red + (static_cast<float>(rawR) / 255.0f) * w;
        green = green + (static_cast<float>(rawG) / 255.0f) * w;
        blue = blue + (static_cast<float>(rawB) / 255.0f) * w;
    }
    work.lightR[i] = truncToByte(minOf(red, 1.0f) * 255.0f);
    work.lightG[i] = truncToByte(minOf(green, 1.0f) * 255.0f);
    work.lightB[i] = truncToByte(minOf(blue, 1.0f) * 255.0f);
    work.darkMulti[i] = cur;
}

}  // namespace lumetra
