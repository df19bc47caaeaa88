// What must hold of a player's published results whatever the engine was given, checked only
// through the query methods: the stress test, the hostile-input tests and the fuzzer share it.
// Checks return "" when everything holds, else a description of the first violation, so that
// they work with and without GoogleTest.
#pragma once

#include <cstdint>
#include <string>

#include "jni_test_env.h"
#include "native_api.h"

namespace lumetra::test {

/// Limits on the dark multipliers. The defaults accept any value (hostile inputs may publish
/// NaN targets); a test that feeds only game-like values narrows them.
struct DarkRange {
    bool finite = false;  ///< darkMulti and targetDarkMulti must be finite
    float low = 0.0f;     ///< used only when `finite`
    float high = 0.0f;
};

/// Queries one square of `player` through every query method and checks:
///  - a square outside the published results answers false and 0, without an exception;
///  - can-see implies could-see and seen;
///  - getSquareLighting agrees with the single queries (flags, colour bytes, dark multipliers,
///    the eight corners), lists at most five sources, each with a known kind, and leaves the
///    elements after its last entry untouched;
///  - colours are bytes, corners are 0 (never written) or carry 255 in their top byte;
///  - an empty slot gives false for the boolean queries and "state is null" for the others.
/// `scratch` is an int array of at least 64 elements. Any exception left pending by the
/// queries is a violation; the environment's exceptions are cleared on return.
std::string checkSquareQueries(Api& api, TestJni& jni, jintArray scratch, int32_t player, int32_t x,
                               int32_t y, int32_t z, const DarkRange& range = {});

/// checkSquareQueries over the rectangle [x0, x1) x [y0, y1) on levels [z0, z1), stopping at
/// the first violation.
std::string checkRectQueries(Api& api, TestJni& jni, jintArray scratch, int32_t player, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1, int32_t z0, int32_t z1,
                             const DarkRange& range = {});

}  // namespace lumetra::test
