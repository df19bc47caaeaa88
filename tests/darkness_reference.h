// The darkness step written out independently of the engine, for tests that predict a
// square's dark multiplier after some passes.
#pragma once

#include <cstdint>

namespace lumetra::test {

/// The step of one pass: elapsed milliseconds times the rate, in double, used as float.
inline float stepOf(int64_t elapsedNs, float rate) {
    return static_cast<float>((static_cast<double>(static_cast<uint64_t>(elapsedNs)) / 1000000.0) *
                              static_cast<double>(rate));
}

/// One brightening step toward `goal`, never past it.
inline float brighten(float cur, float goal, float step) {
    const float next = cur + step;
    return next < goal ? next : goal;
}

/// One darkening step toward `goal`, never past it.
inline float darken(float cur, float goal, float step) {
    const float next = cur - step;
    return next > goal ? next : goal;
}

}  // namespace lumetra::test
