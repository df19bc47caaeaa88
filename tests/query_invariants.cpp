/*
 * Implements the square-query invariant checks by calling every query for one square and comparing
 * the single queries with the 43-int array that getSquareLighting fills. checkSquareQueries fills
 * the scratch array with a sentinel, then takes one of three paths: an empty slot (update counter
 * -1), a square outside the results (getSquareLighting false), or a square inside them. These
 * paths are handled by checkEmptySlot, checkOutside and checkInside. Each path returns an empty
 * string or the first violation, prefixed by a Failure naming the player and square. Exceptions
 * are cleared before and after each square, so one failing query cannot leak into the next check.
 */
#include "query_invariants.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace lumetra::test {

namespace {

// The most elements the query may fill: 13 fixed ones plus five six-int source entries, 13 + 30 =
// 43.
constexpr int32_t kResultInts = 43;
// Written over the whole scratch array before each query, so any element that still holds it
// afterwards was left untouched.
constexpr jint kSentinel = 0x5A5A5A5A;
// The exact text that each of the four numeric queries must leave pending when the player has no
// state.
constexpr const char* kStateIsNull = "java/lang/IllegalStateException: state is null";

/// The query's own rule for elements 2 and 3: truncation toward zero, saturating, NaN gives 0.
int32_t scaledTrunc(float v) {
    // A float times 100000 is exact in double, since 24 + 17 bits fit in 53; for example, -1.25f
    // gives -125000.
    const double d = static_cast<double>(v) * 100000.0;
    if (std::isnan(d)) return 0;
    // Saturating before the cast keeps it defined; for example, 3e4f scales to 3e9 and gives
    // INT32_MAX.
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    // Truncates toward zero: 0.000019f scales to about 1.9 and gives 1, and -0.000019f gives -1.
    return static_cast<int32_t>(d);
}

// Builds one violation message; the location is kept in its own stream so str() always puts it
// first, whatever was appended.
class Failure {
public:
    Failure(int32_t player, int32_t x, int32_t y, int32_t z) {
        where_ << "player " << player << " square (" << x << ", " << y << ", " << z << "): ";
    }
    // Lets a check append any streamable values and turn the result into text in a single return
    // expression.
    template <class T>
    Failure& operator<<(const T& v) {
        text_ << v;
        return *this;
    }
    std::string str() const { return where_.str() + text_.str(); }

private:
    std::ostringstream where_;
    std::ostringstream text_;
};

// The boolean queries and getSquareLighting must not throw, so a pending exception is checked
// before the numeric queries run. Those four are then evaluated together, and their exceptions are
// collected as a list.
std::string checkEmptySlot(Api& api, TestJni& jni, jintArray scratch, int32_t p, int32_t x,
                           int32_t y, int32_t z) {
    Failure fail(p, x, y, z);
    if (api.getSeen(p, x, y, z) || api.getCanSee(p, x, y, z) || api.getCouldSee(p, x, y, z)) {
        return (fail << "an empty slot answers true").str();
    }
    if (api.getSquareLighting(p, x, y, z, scratch)) {
        return (fail << "getSquareLighting of an empty slot answers true").str();
    }
    // Checked before the numeric queries, which are expected to throw and would mask an exception
    // raised by the boolean ones.
    if (jni.hasException()) return (fail << "boolean queries threw " << jni.exception()).str();
    const float numbers[] = {api.getDarkMulti(p, x, y, z), api.getTargetDarkMulti(p, x, y, z),
                             api.getLightInfo(p, x, y, z, 0),
                             static_cast<float>(api.getVertLight(p, x, y, z, 0))};
    // Taken before clearException so that the count below sees every exception the four numeric
    // calls raised.
    const std::vector<std::string> thrown = jni.thrown();
    jni.clearException();
    for (float v : numbers) {
        if (v != 0.0f) return (fail << "a numeric query of an empty slot returned " << v).str();
    }
    // Exactly one exception per numeric query, each with the same message.
    if (thrown.size() != 4) return (fail << thrown.size() << " exceptions, expected 4").str();
    for (const std::string& e : thrown) {
        if (e != kStateIsNull) return (fail << "unexpected exception " << e).str();
    }
    return "";
}

// Called only after getSquareLighting answered false. Corners 0 and 3 and channels 0 and 2 are
// sampled rather than every index.
std::string checkOutside(Api& api, TestJni& jni, int32_t p, int32_t x, int32_t y, int32_t z) {
    Failure fail(p, x, y, z);
    if (api.getSeen(p, x, y, z) || api.getCanSee(p, x, y, z) || api.getCouldSee(p, x, y, z)) {
        return (fail << "outside the results but a flag query answers true").str();
    }
    if (api.getDarkMulti(p, x, y, z) != 0.0f || api.getTargetDarkMulti(p, x, y, z) != 0.0f ||
        api.getLightInfo(p, x, y, z, 0) != 0.0f || api.getLightInfo(p, x, y, z, 2) != 0.0f ||
        api.getVertLight(p, x, y, z, 0) != 0 || api.getVertLight(p, x, y, z, 3) != 0) {
        return (fail << "outside the results but a numeric query is not 0").str();
    }
    if (jni.hasException()) return (fail << "queries threw " << jni.exception()).str();
    return "";
}

// Works on a copy of the array as getSquareLighting left it, and cross-checks every part of it
// against the single queries.
std::string checkInside(Api& api, TestJni& jni, const std::vector<jint>& out, int32_t p, int32_t x,
                        int32_t y, int32_t z, const DarkRange& range) {
    Failure fail(p, x, y, z);
    const bool seen = api.getSeen(p, x, y, z);
    const bool canSee = api.getCanSee(p, x, y, z);
    const bool couldSee = api.getCouldSee(p, x, y, z);
    if (canSee && !(couldSee && seen)) {
        return (fail << "can see but seen=" << seen << " couldSee=" << couldSee).str();
    }
    // Element 0 packs seen, canSee and couldSee as bits 0, 1 and 2; for example, seen and couldSee
    // without canSee gives 1 | 4 = 5.
    const int32_t flags = (seen ? 1 : 0) | (canSee ? 2 : 0) | (couldSee ? 4 : 0);
    if (out[0] != flags) {
        return (fail << "element 0 is " << out[0] << ", the flag queries give " << flags).str();
    }
    // The packed colour lives in the low three bytes, so bits 24 and up must be clear.
    if ((out[1] & ~0xFFFFFF) != 0) return (fail << "element 1 has a fourth byte").str();
    // Pairs of a channel and its shift into element 1: red at 0, green at 8, blue at 16. Channel 3
    // and -1 are expected to read the blue byte as well.
    const int32_t channels[][2] = {{0, 0}, {1, 8}, {2, 16}, {3, 16}, {-1, 16}};
    for (const auto& [channel, shift] : channels) {
        const float info = api.getLightInfo(p, x, y, z, channel);
        // For example, element 1 = 0x00FF8000 makes channel 1 equal 128/255 and channel 2 equal
        // 1.0.
        const float expected = static_cast<float>((out[1] >> shift) & 0xFF) / 255.0f;
        if (!(info == expected)) {
            return (fail << "getLightInfo channel " << channel << " is " << info
                         << ", element 1 gives " << expected)
                .str();
        }
    }
    const float dark = api.getDarkMulti(p, x, y, z);
    const float target = api.getTargetDarkMulti(p, x, y, z);
    // The array holds each multiplier times 100000, truncated, so both sides pass through
    // scaledTrunc; a NaN target must therefore appear as 0.
    if (out[2] != scaledTrunc(dark) || out[3] != scaledTrunc(target)) {
        return (fail << "elements 2, 3 are " << out[2] << ", " << out[3] << " for dark " << dark
                     << " and target " << target)
            .str();
    }
    // Range limits apply only when the caller asks for them; by default, NaN or infinite
    // multipliers pass.
    if (range.finite) {
        for (float v : {dark, target}) {
            if (!std::isfinite(v) || v < range.low || v > range.high) {
                return (fail << "dark multiplier " << v << " outside [" << range.low << ", "
                             << range.high << "]")
                    .str();
            }
        }
    }
    // Each corner k must equal array element 4 + k, and must either be 0 or carry 0xFF in its top
    // byte, as 0xFF102030 does.
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t corner = api.getVertLight(p, x, y, z, k);
        if (out[4 + k] != corner) {
            return (fail << "element " << 4 + k << " differs from getVertLight " << k).str();
        }
        // The cast to unsigned makes the shift logical, so a negative corner still exposes its top
        // byte as 0xFF.
        if (corner != 0 && (static_cast<uint32_t>(corner) >> 24) != 0xFFu) {
            return (fail << "corner " << k << " lacks its top byte: " << corner).str();
        }
    }
    // The indices just outside 0..7, on both sides, must read 0.
    if (api.getVertLight(p, x, y, z, 8) != 0 || api.getVertLight(p, x, y, z, -1) != 0) {
        return (fail << "a corner outside 0..7 is not 0").str();
    }
    // Element 12 counts the six-int entries that follow it; five entries fill elements 13 to 42,
    // which is exactly kResultInts.
    const int32_t n = out[12];
    if (n < 0 || n > 5) return (fail << "element 12 lists " << n << " sources").str();
    for (int32_t k = 0; k < n; ++k) {
        const jint* entry = &out[13 + 6 * k];
        // The kind is the top byte of the entry's packed colour, 0, 1 or 2. Kinds 0 and 1 must
        // report a reach of 5; kind 2 may report any byte value.
        const uint32_t kind = static_cast<uint32_t>(entry[5]) >> 24;
        if (kind > 2) return (fail << "source " << k << " has kind " << kind).str();
        if (kind != 2 && entry[4] != 5) {
            return (fail << "source " << k << " of kind " << kind << " reaches " << entry[4]).str();
        }
        if (entry[4] < 0 || entry[4] > 255) {
            return (fail << "source " << k << " reach " << entry[4]).str();
        }
    }
    // Everything after the last entry must still hold the sentinel; with n = 2, the check starts
    // at element 25.
    for (int32_t i = 13 + 6 * n; i < int32_t(out.size()); ++i) {
        if (out[i] != kSentinel) return (fail << "element " << i << " was written").str();
    }
    if (jni.hasException()) return (fail << "queries threw " << jni.exception()).str();
    return "";
}

}  // namespace

std::string checkSquareQueries(Api& api, TestJni& jni, jintArray scratch, int32_t player, int32_t x,
                               int32_t y, int32_t z, const DarkRange& range) {
    // Clears leftover exceptions first, so that a failure pending from an earlier square is not
    // blamed on this one.
    jni.clearException();
    std::vector<jint>& data = jni.arrayData(scratch);
    if (data.size() < size_t(kResultInts)) return "the scratch array is too small";
    data.assign(data.size(), kSentinel);
    std::string result;
    // A counter of -1 is taken to mean an empty player slot.
    if (api.stateUpdateCounter(player) == -1) {
        result = checkEmptySlot(api, jni, scratch, player, x, y, z);
    } else if (!api.getSquareLighting(player, x, y, z, scratch)) {
        result = checkOutside(api, jni, player, x, y, z);
        // Even after a false answer, the array must be left as it was filled. A message from
        // checkOutside takes precedence, and only the first message is kept.
        for (jint v : data) {
            if (v != kSentinel && result.empty()) {
                result = (Failure(player, x, y, z) << "outside, but the array was written").str();
            }
        }
    } else {
        const std::vector<jint> out = data;
        result = checkInside(api, jni, out, player, x, y, z, range);
    }
    // Clears whatever the checks left pending, so the next square starts with no exception.
    jni.clearException();
    return result;
}

std::string checkRectQueries(Api& api, TestJni& jni, jintArray scratch, int32_t player, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1, int32_t z0, int32_t z1,
                             const DarkRange& range) {
    // Levels are outermost and x innermost, over half-open ranges, so x1 == x0 checks nothing.
    for (int32_t z = z0; z < z1; ++z) {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                std::string failure = checkSquareQueries(api, jni, scratch, player, x, y, z, range);
                if (!failure.empty()) return failure;
            }
        }
    }
    return "";
}

}  // namespace lumetra::test
