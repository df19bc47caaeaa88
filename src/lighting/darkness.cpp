// The darkness step: a square's goal is its target blended with brighter neighbours of the
// same room; its current multiplier moves toward the goal at a rate per millisecond; its final
// colour is the frame colour scaled by darkness plus the light that reached it.
#include "lighting/darkness.h"

#include <array>
#include <cmath>
#include <cstring>

#include "core/numeric.h"
#include "core/result_flags.h"
#include "lighting/frame_inputs.h"
#include "lighting/lighting_state.h"
#include "world/level_cells.h"
#include "world/square.h"
#include "world/window_index.h"

namespace lumetra {

namespace {

constexpr uint64_t TORCH_RECENT_NS = 2000000000ull;

/// The arrays the darkness step reads and writes, copied out of the level's block and cells
/// once per run so that the stores of the step do not make the loop read them again.
struct DarknessArrays {
    const uint8_t* flags;
    uint32_t* light;
    const uint8_t* rawR;
    const uint8_t* rawG;
    const uint8_t* rawB;
    float* darkMulti;
    const float* targetDarkMulti;
    const int32_t* roomIds;
    const uint8_t* blendSides;
};

DarknessArrays darknessArrays(LevelBlock& work, const LevelCells& cells) {
    return {work.flags,
            work.light,
            work.rawR,
            work.rawG,
            work.rawB,
            work.darkMulti,
            work.targetDarkMulti,
            cells.roomIds.data(),
            cells.blendSides.data()};
}

/// The target blended with the targets of brighter same-room neighbours on the blend sides
/// (left, up, right, down); a brighter neighbour never seen counts without adding its value.
inline float blendedGoal(const DarknessArrays& work, uint8_t sides, size_t i, int32_t widthSquares,
                         float own) {
    if (sides == 0) return own / 1.0f;  // as below with nothing counted
    const size_t w = size_t(widthSquares);
    const struct {
        uint8_t bit;
        size_t neighbour;
    } order[4] = {{BlendLeft, i - 1}, {BlendUp, i - w}, {BlendRight, i + 1}, {BlendDown, i + w}};
    float sum = own;
    int32_t n = 1;
    for (const auto& side : order) {
        if ((sides & side.bit) == 0) continue;
        const float other = work.targetDarkMulti[side.neighbour];
        if (!(other > own)) continue;
        n += 1;
        if ((work.flags[side.neighbour] & FlagSeen) != 0) sum = sum + other;
    }
    return sum / static_cast<float>(n);
}

/// The multiplier's step for a fade rate per millisecond over the time since the last pass.
float stepFor(uint64_t elapsed, float rate) {
    const float step =
        static_cast<float>((static_cast<double>(elapsed) / 1000000.0) * static_cast<double>(rate));
    return step > 0.0f ? step : 0.0f;
}

/// kByteFraction[b]: b / 255 in single precision, for the light from sources.
using ByteFractions = std::array<float, 256>;

ByteFractions makeByteFractions() {
    ByteFractions fractions{};
    for (uint32_t b = 0; b < fractions.size(); ++b) {
        fractions[b] = static_cast<float>(b) / 255.0f;
    }
    return fractions;
}

const ByteFractions kByteFraction = makeByteFractions();

/// truncToByte(minOf(v, 1.0f) * 255.0f): the product is at most 255 or NaN, so only the test
/// for 0 and below (or NaN) remains.
inline uint32_t byteOfFraction(float v) {
    const float scaled = minOf(v, 1.0f) * 255.0f;
    return scaled > 0.0f ? uint32_t(static_cast<int32_t>(scaled)) : 0u;
}

/// The darkness step of one square (see updateSquareDarkness).
inline bool stepSquare(const DarknessArrays& work, const DarknessSetup& setup, size_t i,
                       int32_t widthSquares) {
    const int inRoom = work.roomIds[i] != -1 ? 1 : 0;
    float goal = work.targetDarkMulti[i];
    float cur = work.darkMulti[i];
    if (setup.blend[inRoom]) goal = blendedGoal(work, work.blendSides[i], i, widthSquares, goal);

    const float step = goal > cur   ? setup.stepUp
                       : cur > goal ? setup.stepDown[inRoom]
                                    : setup.stepEven;
    if (!std::isfinite(cur)) cur = std::isfinite(goal) ? goal : 0.0f;
    if (goal > cur) {
        cur = minOf(cur + step, goal);
    } else if (cur > goal) {
        cur = maxOf(cur - step, goal);
    }

    const float* shade = setup.shade[inRoom];
    float red = shade[0] * cur;
    float green = shade[1] * cur;
    float blue = shade[2] * cur;
    const uint8_t rawR = work.rawR[i];
    const uint8_t rawG = work.rawG[i];
    const uint8_t rawB = work.rawB[i];
    if (int32_t(rawR) + rawG + rawB > 0) {
        float w = inRoom ? cur : cur * 2.0f;
        if (w > 1.0f) w = 1.0f;
        red = red + kByteFraction[rawR] * w;
        green = green + kByteFraction[rawG] * w;
        blue = blue + kByteFraction[rawB] * w;
    }
    work.light[i] = packColour(byteOfFraction(red), byteOfFraction(green), byteOfFraction(blue));
    work.darkMulti[i] = cur;
    // Bit for bit: a goal the step would still move toward is not reached.
    return std::memcmp(&cur, &goal, sizeof cur) == 0;
}

}  // namespace

DarknessSetup makeDarknessSetup(const LightingState& lighting, const FrameInputs& frame) {
    DarknessSetup setup{};
    setup.colour = frame.colour;
    for (int inRoom = 0; inRoom < 2; ++inRoom) {
        float e = frame.scalar0;
        if (inRoom) e = e * 0.5f;
        float g = 1.0f - e / frame.scalar2;
        setup.blend[inRoom] = !std::isnan(g);
        if (setup.blend[inRoom]) g = clampOrLow(g, 0.0f, 1.0f);
        float h = (e < e * g) ? e * g : e;
        if (h > 1.0f) h = 1.0f;
        setup.h[inRoom] = h;
        setup.shade[inRoom][0] = setup.colour.red * h;
        setup.shade[inRoom][1] = setup.colour.green * h;
        setup.shade[inRoom][2] = setup.colour.blue * h;
    }
    // The rate chain: doubled toward a brighter goal; toward a darker one 1.5 times, ten times
    // that within two seconds of a torch lighting a visible square, a quarter of it outdoors;
    // then 0.7 for a slow fade and 0.8 always.
    const uint64_t elapsed = uint64_t(lighting.updateTime) - uint64_t(lighting.previousUpdateTime);
    const bool slowFade = lighting.player->slowFade;
    const auto finish = [&](float rate) {
        if (slowFade) rate = rate * 0.7f;
        return stepFor(elapsed, rate * 0.8f);
    };
    const float base = frame.darkMultiRate;
    setup.stepUp = finish(base * 2.0f);
    for (int inRoom = 0; inRoom < 2; ++inRoom) {
        float rate = base * 1.5f;
        const uint64_t sinceTorch = uint64_t(lighting.updateTime) - uint64_t(lighting.markedTime);
        if (sinceTorch < TORCH_RECENT_NS) rate = rate * 10.0f;
        if (!inRoom) rate = rate * 0.25f;
        setup.stepDown[inRoom] = finish(rate);
    }
    setup.stepEven = finish(base);
    return setup;
}

bool updateSquareDarkness(LevelBlock& work, const LevelCells& cells, const DarknessSetup& setup,
                          size_t i, int32_t widthSquares) {
    return stepSquare(darknessArrays(work, cells), setup, i, widthSquares);
}

bool updateDarknessBlock(LevelBlock& work, const LevelCells& cells, const DarknessSetup& setup,
                         int32_t x0, int32_t y0, int32_t columns, int32_t rows,
                         int32_t widthSquares) {
    const DarknessArrays arrays = darknessArrays(work, cells);
    Square* const* squares = cells.squares.data();
    bool settled = true;
    for (int32_t y = y0; y < y0 + rows; ++y) {
        const size_t row = windowIndex(x0, y, widthSquares);
        for (size_t i = row; i < row + size_t(columns); ++i) {
            if (squares[i] == nullptr) continue;
            if (!stepSquare(arrays, setup, i, widthSquares)) settled = false;
        }
    }
    return settled;
}

}  // namespace lumetra
