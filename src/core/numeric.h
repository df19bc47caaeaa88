// Exact, total number conversions shared by every subsystem.
//
// Every float-to-integer conversion in the engine goes through these helpers: out-of-range
// values saturate, NaN becomes 0, so the same input gives the same bits on x86-32 and x86-64
// (the two targets lower plain casts of out-of-range values differently) and no value Java
// passes can trigger undefined behaviour.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// Results must be bit-identical on every build: single-precision arithmetic is rounded to
// single precision at every step (SSE2, never x87 extended registers) and nothing is contracted.
static_assert(std::numeric_limits<float>::is_iec559, "IEEE single precision required");
static_assert(std::numeric_limits<double>::is_iec559, "IEEE double precision required");
#if defined(__FLT_EVAL_METHOD__)
static_assert(__FLT_EVAL_METHOD__ == 0, "build with SSE2 arithmetic (-msse2 -mfpmath=sse)");
#endif
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 builds must use SSE2 arithmetic (-msse2 -mfpmath=sse)"
#endif
#if defined(__FAST_MATH__)
#error "fast-math changes results; build without it"
#endif

namespace lumetra {

/// Float to int32, truncating toward zero; saturates out of range; NaN gives 0.
inline int32_t truncToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

/// Double to int32, truncating toward zero; saturates out of range; NaN gives 0.
inline int32_t truncToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

/// Float to a byte value 0..255, truncating; below 0 (and NaN) gives 0, above 255 gives 255.
inline uint8_t truncToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

/// The low byte of the integer part of v (v already limited to a small range by the caller);
/// NaN and negatives give 0, values of 2^31 and more saturate before the byte is taken.
inline uint32_t lowByteOfTrunc(float v) {
    return static_cast<uint32_t>(truncToInt32(v)) & 0xFFu;
}

/// A saturating addition to a colour byte: the integer part of (old + amount) in single
/// precision, 255 above 255, 0 below 0; a NaN amount leaves the byte as it was.
inline uint8_t addToByte(uint8_t old, float amount) {
    float sum = static_cast<float>(old) + amount;
    if (sum != sum) return old;
    return truncToByte(sum);
}

/// min and max written out so that the argument order decides what a NaN gives:
/// the first argument is returned unless the comparison holds.
inline float minOf(float a, float b) {
    return (b < a) ? b : a;
}
inline float maxOf(float a, float b) {
    return (b > a) ? b : a;
}

/// Clamp to [lo, hi]; NaN gives lo.
inline float clampOrLow(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return v;
}

}  // namespace lumetra
