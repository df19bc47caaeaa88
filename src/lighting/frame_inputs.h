// What a frame tells the lighting beyond the world: the frame colour, the four frame scalars
// and the darkness fade rate, gathered into one value for a pass.
#pragma once

namespace lumetra {

/// The process-wide frame colour [0..1 nominal]. Every replayed frame sets it for the states
/// lit after it; the darkness step sees it with negative components clamped to 0.
struct FrameColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

/// Sets every negative component to 0, in place (the stored frame colour keeps the clamp).
inline void clampFrameColour(FrameColour& colour) {
    if (colour.red < 0.0f) colour.red = 0.0f;
    if (colour.green < 0.0f) colour.green = 0.0f;
    if (colour.blue < 0.0f) colour.blue = 0.0f;
}

/// The inputs of one lighting step that come from the frame rather than from the world.
struct FrameInputs {
    FrameColour colour;          ///< frameColor as the step sees it
    float scalar0 = 0.0f;        ///< daylight: visible and remembered targets, shine-in strength
    float scalar1 = 0.0f;        ///< kept, read by nothing
    float scalar2 = 0.0f;        ///< divides the blend weight of the darkness step
    float scalar3 = 0.0f;        ///< kept, read by nothing
    float darkMultiRate = 0.0f;  ///< fade step per millisecond
};

}  // namespace lumetra
