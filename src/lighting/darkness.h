// The darkness step: blend with brighter neighbours, fade toward the goal, final colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lighting/frame_inputs.h"

namespace lumetra {

struct LevelBlock;
struct LevelCells;
struct LightingState;

/// What the darkness step of one pass works out once for all squares: the frame's weight in
/// and out of rooms, whether the blend with neighbours applies, and the multiplier's step
/// toward a brighter goal, a darker one (in and out of rooms) or an equal one.
struct DarknessSetup {
    FrameColour colour;  ///< the frame colour, negative components already cleared
    float h[2];          ///< weight of the frame colour [out of a room, in a room]
    bool blend[2];       ///< the blend applies (its weight is a number) [out, in]
    float stepUp;        ///< step toward a brighter goal
    float stepDown[2];   ///< step toward a darker goal [out, in]
    float stepEven;      ///< step when the goal is neither (only used by non-finite values)
    float shade[2][3];   ///< the frame colour's red, green, blue times h [out, in]
};

/// The setup of this pass from the lighting state's times, player and frame inputs.
DarknessSetup makeDarknessSetup(const LightingState& lighting, const FrameInputs& frame);

/// Moves the dark multiplier of the square at window index i toward its goal and writes its
/// final colour, in `work`, the working block of its level; `cells` are that level's cells.
/// Returns whether the multiplier is at its goal (a later step, whatever its size, leaves it).
bool updateSquareDarkness(LevelBlock& work, const LevelCells& cells, const DarknessSetup& setup,
                          size_t i, int32_t widthSquares);

/// updateSquareDarkness for every present square of window columns [x0, x0 + columns) and
/// rows [y0, y0 + rows). Returns whether every one of them is at its goal.
bool updateDarknessBlock(LevelBlock& work, const LevelCells& cells, const DarknessSetup& setup,
                         int32_t x0, int32_t y0, int32_t columns, int32_t rows,
                         int32_t widthSquares);

}  // namespace lumetra
