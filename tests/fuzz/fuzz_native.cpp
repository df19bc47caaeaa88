// libFuzzer harness: bytes become a sequence of calls to the 43 exports on one thread, with
// arbitrary argument values (NaN, infinities, INT_MIN/INT_MAX, negative and huge sizes, radii,
// levels and coordinates), in and out of protocol order, alternating with lighting updates and
// hand-overs. Single-threaded every order is allowed, destroy included. After the calls every
// player's published results are checked through the queries; a violation aborts.
//
// Input format (read front to back; missing bytes read as 0): one byte chooses the operation,
// the bytes after it its arguments. An integer is a mode byte then 1, 2 or 4 bytes (a table of
// extremes, a small value, a 16-bit or a raw 32-bit value); a float likewise (table, small,
// byte / 255 or raw bits); a boolean is one raw byte (any non-zero byte is true).
#include <jni.h>
#include <varrow_iso_LightingJNI.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "jni_test_env.h"
#include "lights/light_registry.h"
#include "native_api.h"
#include "query_invariants.h"
#include "state/context.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "world/chunk_map.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

// Work per input stays bounded so that libFuzzer's time-out only catches real hangs. A
// lighting update costs about (squares present) x (walk length) for each large light, and the
// walk from a light within reach of a window of 655 chunks can be 7,500 squares long: one input
// with the largest window, a dozen full chunks and a light of radius INT_MAX would take minutes
// under the sanitizers. So the harness estimates each update's work (LightingBudget) and skips
// updates beyond a budget of about ten seconds.
constexpr int kMaxOperations = 4000;
// Counted in ops 0 and 48 even when the budget skips the update. The two closing rounds after the
// loop are not counted here and are limited only by the budget.
constexpr int kMaxLightingUpdates = 24;
// Caps ops 45 and 46. The counter rises before the check, so the thirteenth fill and every later
// one are skipped.
constexpr int kMaxChunkFills = 12;
// Measured in the units lightingWork returns. One budget is shared by every lighting update of an
// input, the closing rounds included.
constexpr int64_t kLightingBudget = 120'000'000;

/// An upper estimate of the squares a lighting update visits and the steps its walks take.
int64_t lightingWork() {
    // Each registry light with a radius above 10 adds one walk per square to every state's
    // estimate. Smaller lights fall under the fixed per-square term.
    int64_t largeLights = 0;
    for (const auto& light : context().registry.lights) {
        if (light->radius > 10) ++largeLights;
    }
    int64_t work = 0;
    // Empty slots add nothing, so with no states the estimate is 0 and the update always runs
    // while the budget is not negative.
    for (int i = 0; i < 4; ++i) {
        const PlayerState* state = slotState(i);
        if (state == nullptr) continue;
        int64_t chunks = 0;
        // Chunks already in the map are added to InstallChunk commands still in replay, giving an
        // upper estimate.
        for (const auto& chunk : state->chunkMap.chunks) chunks += chunk != nullptr;
        for (const auto& command : state->replay)
            chunks += command->type == CommandType::InstallChunk;
        const int64_t squares = chunks * CHUNK_SLOTS;
        // The walk grows with the window's size in squares plus a fixed term.
        const int64_t walk =
            int64_t(state->chunkMap.widthSquares) + state->chunkMap.heightSquares + 1040;
        // Sight lines of up to 100 squares, small lights, and a walk per square per large light.
        work += squares * (100 + largeLights * walk) + 200000;
    }
    return work;
}

/// Runs a lighting update while the input's budget allows it.
void lightWithinBudget(JNIEnv* env, jlong time, int64_t& budget) {
    const int64_t work = lightingWork();
    // A skipped update costs nothing, so a later, cheaper update can still run within what is
    // left.
    if (work > budget) return;
    budget -= work;
    Java_varrow_iso_LightingJNI_DoLightingUpdateNew(env, nullptr, time);
}

class Input {
public:
    // Only borrows the bytes, which must outlive the Input.
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }

    // Past the end it returns 0 without advancing, so a truncated input reads as if padded with
    // zeros.
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint32_t raw32() {
        uint32_t v = 0;
        // Little-endian assembly: bytes 01 02 00 00 give 0x0201, which is 513.
        for (int k = 0; k < 4; ++k) v |= uint32_t(byte()) << (8 * k);
        return v;
    }

    int32_t anyInt() {
        static constexpr int32_t table[] = {INT32_MIN,
                                            INT32_MAX,
                                            -1,
                                            0,
                                            1,
                                            2,
                                            3,
                                            7,
                                            8,
                                            9,
                                            10,
                                            11,
                                            12,
                                            100,
                                            101,
                                            655,
                                            656,
                                            1024,
                                            1025,
                                            2047,
                                            65535,
                                            65536,
                                            1 << 24,
                                            -(1 << 24),
                                            1 << 30,
                                            -(1 << 30),
                                            INT32_MIN + 1,
                                            INT32_MAX - 1,
                                            -10,
                                            -11,
                                            214748364,
                                            -214748365};
        // Only the low two bits of the mode byte matter. Mode 0 indexes the 32-entry table by the
        // next byte modulo 32, so byte 33 picks entry 1, INT32_MAX.
        switch (byte() & 3) {
            case 0:
                return table[byte() % (sizeof(table) / sizeof(table[0]))];
            case 1:
                // The cast sign-extends, so 0xFF gives -1 and the range is -128..127.
                return int8_t(byte());
            case 2:
                // Two bytes form a 16-bit value read as signed, in the range -32768..32767.
                return int16_t(uint16_t(byte()) | uint16_t(byte() << 8));
            default:
                return int32_t(raw32());
        }
    }

    float anyFloat() {
        static const float table[] = {std::numeric_limits<float>::quiet_NaN(),
                                      -std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      0.5f,
                                      2.5f,
                                      FLT_MAX,
                                      -FLT_MAX,
                                      FLT_MIN,
                                      1e-45f,
                                      1e30f,
                                      -1e30f,
                                      2147483648.0f,
                                      -2147483904.0f,
                                      16777217.0f,
                                      30.0f,
                                      31.0f,
                                      100.0f};
        // Same mode scheme as anyInt, over the 22-entry table above.
        switch (byte() & 3) {
            case 0:
                return table[byte() % (sizeof(table) / sizeof(table[0]))];
            case 1:
                // Quarter steps from -32.0 to 31.75: byte 0xFE is -2, which gives -0.5.
                return float(int8_t(byte())) / 4.0f;
            case 2:
                // Fractions from 0 to 1 in steps of 1/255.
                return float(byte()) / 255.0f;
            default: {
                const uint32_t bits = raw32();
                float f;
                // memcpy reinterprets the 32 bits as a float, so any NaN payload, subnormal or
                // infinity can appear.
                std::memcpy(&f, &bits, sizeof(f));
                return f;
            }
        }
    }

    // The byte is passed through unchanged, so 2 or 0x80 reach the engine as true without being
    // normalised to 1.
    jboolean anyBool() { return jboolean(byte()); }

    /// A player index: mostly 0..3, sometimes one that must be refused.
    int32_t player() {
        const uint8_t b = byte();
        // 240 of the 256 byte values give a valid index from the low two bits. Bytes 0xF0..0xFF
        // pick from bad by the low three bits, so 0xF9 gives bad[1], which is 4.
        if (b < 0xF0) return b & 3;
        static constexpr int32_t bad[] = {-1, 4, INT32_MIN, INT32_MAX, 5, -4, 255, 256};
        return bad[b & 7];
    }

    /// A chunk-map size: mostly small valid ones, sometimes refused, rarely the largest (a
    /// window of 655 chunks costs 300 MB of level blocks and slows every input that has one).
    void mapSize(int32_t& w, int32_t& h) {
        const uint8_t b = byte();
        if (b < 0xF8) {
            // Low bits give w 1..4 and the next two bits give h 1..4. For b = 0x0E, b & 3 is 2, so
            // w = 3, and (b >> 2) & 3 is 3, so h = 4.
            w = 1 + (b & 3);
            h = 1 + ((b >> 2) & 3);
            return;
        }
        static constexpr int32_t sizes[][2] = {
            {0, 1},   {1, -1},  {INT32_MIN, 1}, {INT32_MAX, INT32_MAX},
            {656, 1}, {26, 26}, {65536, 65536}, {655, 1}};
        // Only 0xF8..0xFF reach here, and the low three bits pick the pair: 0xF8 gives {0, 1} and
        // 0xFF gives {655, 1}.
        w = sizes[b & 7][0];
        h = sizes[b & 7][1];
    }

    jlong time(jlong& clock) {
        // Modes 0 and 1 move the shared clock forward. Modes 2 and 3 return a value without
        // touching it, so times can repeat or go backwards.
        switch (byte() & 3) {
            case 0:
                // Advances in whole milliseconds of nanoseconds: byte 16 adds 16,000,000.
                return clock += jlong(byte()) * 1000000;
            case 1:
                // Advances by up to 65535 microseconds.
                return clock += jlong(uint16_t(byte() | (byte() << 8))) * 1000;
            case 2: {
                static constexpr jlong table[] = {INT64_MIN, INT64_MAX,  0,          -1,
                                                  1,         2000000000, 1999999999, 4000000000};
                return table[byte() & 7];
            }
            default:
                // Two raw32 reads fill all 64 bits, so negative times are possible.
                return jlong(uint64_t(raw32()) | (uint64_t(raw32()) << 32));
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

/// The sizes of the last stateBeginUpdate that went through, per player.
struct Sizes {
    // A width of 0 means no stateBeginUpdate for that player has been accepted yet. The composite
    // steps skip such a player or give it a 2 x 2 window.
    int32_t w[4] = {};
    int32_t h[4] = {};
};

[[noreturn]] void violation(const std::string& what) {
    std::fprintf(stderr, "query invariant violated: %s\n", what.c_str());
    // Aborting makes libFuzzer keep the input as a crash.
    std::abort();
}

/// Checks a player's published results through the queries: the corners, the diagonal and the
/// squares just outside the published window on every level, and points far away.
void checkPlayer(Api& api, TestJni& jni, jintArray scratch, int32_t p) {
    auto check = [&](int64_t x, int64_t y, int32_t z) {
        // Points computed in 64 bits that do not fit an int32 are dropped rather than wrapped.
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
        const std::string failure =
            checkSquareQueries(api, jni, scratch, p, int32_t(x), int32_t(y), z);
        if (!failure.empty()) violation(failure);
    };
    // The extremes are probed even when the slot holds no state, because the queries must answer
    // consistently then too.
    check(INT32_MIN, INT32_MIN, 0);
    check(INT32_MAX, INT32_MAX, 0);
    const PlayerState* state = slotState(p);
    if (state == nullptr) return;
    const int64_t w = state->chunkMap.widthSquares, h = state->chunkMap.heightSquares;
    // z runs from one level below to one level above 0..7. The block index is clamped, so z = -1
    // and z = 8 use the origins of levels 0 and 7.
    for (int32_t z = -1; z <= 8; ++z) {
        const LevelBlock& block = state->lighting.publishedLevels[z < 0 ? 0 : z > 7 ? 7 : z];
        const int64_t x0 = block.originX, y0 = block.originY;
        for (int64_t k = -1; k <= 20; ++k) {
            check(x0 + k, y0 + k, z);
            // Walks the last row back from outside the window: k = -1 gives x0 + w + 1, k = 0
            // gives x0 + w just past the edge, and k = 1 gives the last column.
            check(x0 + w - k, y0 + h - 1, z);
        }
        check(x0 + w - 1, y0, z);
        check(x0, y0 + h - 1, z);
        check(x0 + w, y0 + h, z);
    }
}

/// Describes a chunk in one go: which squares exist and what stands on them come from `pattern`.
void fillChunk(JNIEnv* env, Input& in, int32_t cx, int32_t cy) {
    // One bit per level: levels 0x05 describes levels 0 and 2, and 0 describes none, leaving an
    // empty chunk update.
    const uint8_t levels = in.byte();
    const uint8_t pattern = in.byte();
    // The mask is read only when bit 0x80 is set, so that bit shifts where the following arguments
    // come from.
    const int32_t mask = (pattern & 0x80) ? in.anyInt() : 0;
    const int32_t building = in.anyInt();
    const int32_t room = in.anyInt();
    Java_varrow_iso_LightingJNI_chunkBeginUpdate(env, nullptr, cx, cy);
    for (int32_t z = 0; z < 8; ++z) {
        if ((levels & (1u << z)) == 0) continue;
        for (int32_t x = 0; x < 10; ++x) {
            for (int32_t y = 0; y < 10; ++y) {
                // Splits the squares into seven classes: 0 holes under 0x40, 1 the fifth flag
                // under 0x10, 2 the mask, 3 a door and window under 0x20. For example, x 0, y 3, z
                // 0 gives 3.
                const uint32_t bit = uint32_t(x * 10 + y + z) % 7;
                if ((pattern & 0x40) && bit == 0) continue;  // holes
                Java_varrow_iso_LightingJNI_squareBeginUpdate(env, nullptr, x, y, z);
                // Pattern bits 0x01..0x08 set the first four flags of every square.
                Java_varrow_iso_LightingJNI_squareSet(
                    env, nullptr, pattern & 1, pattern & 2, pattern & 4, pattern & 8,
                    (pattern & 0x10) && bit == 1, bit == 2 ? mask : 0, building,
                    (x < 5) == (y < 5) ? room : -1);
                if ((pattern & 0x20) && bit == 3) {
                    // Door and window flags follow the parities of x, y and z, so neighbouring
                    // squares vary.
                    Java_varrow_iso_LightingJNI_squareAddDoor(env, nullptr, x & 1, y & 1, z & 1);
                    Java_varrow_iso_LightingJNI_squareAddWindow(env, nullptr, y & 1, x & 1, 0);
                }
                Java_varrow_iso_LightingJNI_squareEndUpdate(env, nullptr);
            }
        }
    }
    Java_varrow_iso_LightingJNI_chunkEndUpdate(env, nullptr);
}

/// Runs the calls the input describes.
void runCalls(JNIEnv* env, Api& api, TestJni& jni, Input& in, jintArray arrays[4]) {
    Sizes sizes;
    // Nanoseconds. The clock starts at one second, and only time modes 0 and 1 and the closing
    // rounds move it.
    jlong clock = 1000000000;
    int lightingUpdates = 0;
    int64_t budget = kLightingBudget;
    int chunkFills = 0;
    // Bytes read past the end are zeros, but the loop stops once the input is used up or after
    // kMaxOperations.
    for (int ops = 0; ops < kMaxOperations && !in.empty(); ++ops) {
        // 256 = 4 * 52 + 48, so ops 0..47 have five byte values each and ops 48..51 have four. Op
        // 51 falls to the default room-light case.
        const uint8_t op = in.byte() % 52;
        switch (op) {
            case 0:
                if (lightingUpdates++ < kMaxLightingUpdates) {
                    lightWithinBudget(env, in.time(clock), budget);
                }
                break;
            case 1:
                (void)Java_varrow_iso_LightingJNI_WaitingForMain(env, nullptr);
                break;
            case 2: {
                const int32_t p = in.player();
                const int32_t cx = in.anyInt(), cy = in.anyInt();
                int32_t w, h;
                in.mapSize(w, h);
                // Cleared first so that hasException reflects only this stateBeginUpdate.
                jni.clearException();
                Java_varrow_iso_LightingJNI_stateBeginUpdate(env, nullptr, p, cx, cy, w, h);
                // A size is kept only when the call was accepted. The unsigned cast turns a
                // negative p into a huge value, so one comparison rejects both -1 and 4.
                if (!jni.hasException() && uint32_t(p) <= 3u) sizes.w[p] = w, sizes.h[p] = h;
                break;
            }
            case 3: {
                const float r = in.anyFloat(), g = in.anyFloat(), b = in.anyFloat();
                const float s0 = in.anyFloat(), s1 = in.anyFloat(), s2 = in.anyFloat();
                const float s3 = in.anyFloat();
                const jboolean reset = in.anyBool();
                Java_varrow_iso_LightingJNI_stateEndFrame(env, nullptr, r, g, b, s0, s1, s2, s3,
                                                          reset, in.anyFloat());
                break;
            }
            case 4:
                Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);
                break;
            case 5:
                (void)Java_varrow_iso_LightingJNI_stateUpdateCounter(env, nullptr, in.player());
                break;
            case 6:
                Java_varrow_iso_LightingJNI_configure(env, nullptr, in.anyFloat());
                break;
            case 7:
                // Rare: most inputs should keep their states long enough to light them.
                if (in.byte() == 0x7F) Java_varrow_iso_LightingJNI_destroy(env, nullptr);
                break;
            case 8:
                Java_varrow_iso_LightingJNI_scrollLeft(env, nullptr, in.player());
                break;
            case 9:
                Java_varrow_iso_LightingJNI_scrollRight(env, nullptr, in.player());
                break;
            case 10:
                Java_varrow_iso_LightingJNI_scrollUp(env, nullptr, in.player());
                break;
            case 11:
                Java_varrow_iso_LightingJNI_scrollDown(env, nullptr, in.player());
                break;
            case 12: {
                const int32_t p = in.player();
                const int32_t cx = in.anyInt();
                Java_varrow_iso_LightingJNI_teleport(env, nullptr, p, cx, in.anyInt());
                break;
            }
            case 13: {
                float v[5];
                for (float& f : v) f = in.anyFloat();
                jboolean flags[4];
                for (jboolean& f : flags) f = in.anyBool();
                const float nearFactor = in.anyFloat(), nearDistance = in.anyFloat();
                Java_varrow_iso_LightingJNI_playerSet(env, nullptr, v[0], v[1], v[2], v[3], v[4],
                                                      flags[0], flags[1], flags[2], flags[3],
                                                      nearFactor, nearDistance, in.anyFloat());
                break;
            }
            case 14: {
                const int32_t cx = in.anyInt();
                Java_varrow_iso_LightingJNI_chunkBeginUpdate(env, nullptr, cx, in.anyInt());
                break;
            }
            case 15:
                Java_varrow_iso_LightingJNI_chunkEndUpdate(env, nullptr);
                break;
            case 16: {
                const int32_t cx = in.anyInt();
                (void)Java_varrow_iso_LightingJNI_chunkLightingDone(env, nullptr, cx, in.anyInt());
                break;
            }
            case 17: {
                const int32_t x = in.anyInt(), y = in.anyInt();
                Java_varrow_iso_LightingJNI_squareBeginUpdate(env, nullptr, x, y, in.anyInt());
                break;
            }
            case 18: {
                jboolean b[5];
                for (jboolean& f : b) f = in.anyBool();
                const int32_t mask = in.anyInt(), building = in.anyInt();
                Java_varrow_iso_LightingJNI_squareSet(env, nullptr, b[0], b[1], b[2], b[3], b[4],
                                                      mask, building, in.anyInt());
                break;
            }
            case 19: {
                const int32_t edges = in.anyInt();
                Java_varrow_iso_LightingJNI_squareAddCurtain(env, nullptr, edges, in.anyBool());
                break;
            }
            case 20: {
                const jboolean a = in.anyBool(), b = in.anyBool();
                Java_varrow_iso_LightingJNI_squareAddDoor(env, nullptr, a, b, in.anyBool());
                break;
            }
            case 21: {
                const jboolean a = in.anyBool(), b = in.anyBool(), c = in.anyBool();
                Java_varrow_iso_LightingJNI_squareAddThumpable(env, nullptr, a, b, c, in.anyBool());
                break;
            }
            case 22: {
                const jboolean a = in.anyBool(), b = in.anyBool();
                Java_varrow_iso_LightingJNI_squareAddWindow(env, nullptr, a, b, in.anyBool());
                break;
            }
            case 23:
                Java_varrow_iso_LightingJNI_squareEndUpdate(env, nullptr);
                break;
            case 24: {
                const int32_t x = in.anyInt(), y = in.anyInt();
                Java_varrow_iso_LightingJNI_squareSetNull(env, nullptr, x, y, in.anyInt());
                break;
            }
            case 25:
            case 26:
            case 27:
            case 28:
            case 29:
            case 30:
            case 31: {
                const int32_t p = in.player();
                const int32_t x = in.anyInt(), y = in.anyInt(), z = in.anyInt();
                switch (op) {
                    case 25:
                        (void)Java_varrow_iso_LightingJNI_getSeen(env, nullptr, p, x, y, z);
                        break;
                    case 26:
                        (void)Java_varrow_iso_LightingJNI_getCanSee(env, nullptr, p, x, y, z);
                        break;
                    case 27:
                        (void)Java_varrow_iso_LightingJNI_getCouldSee(env, nullptr, p, x, y, z);
                        break;
                    case 28:
                        (void)Java_varrow_iso_LightingJNI_getDarkMulti(env, nullptr, p, x, y, z);
                        break;
                    case 29:
                        (void)Java_varrow_iso_LightingJNI_getTargetDarkMulti(env, nullptr, p, x, y,
                                                                             z);
                        break;
                    case 30:
                        (void)Java_varrow_iso_LightingJNI_getLightInfo(env, nullptr, p, x, y, z,
                                                                       in.anyInt());
                        break;
                    default:
                        (void)Java_varrow_iso_LightingJNI_getVertLight(env, nullptr, p, x, y, z,
                                                                       in.anyInt());
                        break;
                }
                break;
            }
            case 32: {
                const int32_t p = in.player();
                const int32_t x = in.anyInt(), y = in.anyInt(), z = in.anyInt();
                const uint8_t which = in.byte();
                // Bit 2 of which passes a null array; otherwise the low two bits choose among
                // arrays of 0, 42, 43 and 64 elements.
                jintArray array = (which & 4) ? nullptr : arrays[which & 3];
                (void)Java_varrow_iso_LightingJNI_getSquareLighting(env, nullptr, p, x, y, z,
                                                                    array);
                break;
            }
            case 33:
            case 34: {
                const int32_t id = in.anyInt(), x = in.anyInt(), y = in.anyInt(), z = in.anyInt();
                const int32_t radius = in.anyInt();
                const float r = in.anyFloat(), g = in.anyFloat(), b = in.anyFloat();
                const int32_t last = in.anyInt();
                // Both ops read the same arguments; only addLight reads one more boolean.
                if (op == 33) {
                    Java_varrow_iso_LightingJNI_addLight(env, nullptr, id, x, y, z, radius, r, g, b,
                                                         last, in.anyBool());
                } else {
                    Java_varrow_iso_LightingJNI_addTempLight(env, nullptr, id, x, y, z, radius, r,
                                                             g, b, last);
                }
                break;
            }
            case 35:
                Java_varrow_iso_LightingJNI_removeLight(env, nullptr, in.anyInt());
                break;
            case 36: {
                const int32_t id = in.anyInt();
                Java_varrow_iso_LightingJNI_setLightActive(env, nullptr, id, in.anyBool());
                break;
            }
            case 37: {
                const int32_t id = in.anyInt();
                const float r = in.anyFloat(), g = in.anyFloat();
                Java_varrow_iso_LightingJNI_setLightColor(env, nullptr, id, r, g, in.anyFloat());
                break;
            }
            case 38: {
                int32_t v[8];
                for (int32_t& x : v) x = in.anyInt();
                Java_varrow_iso_LightingJNI_addRoomLight(env, nullptr, v[0], v[1], v[2], v[3], v[4],
                                                         v[5], v[6], v[7], in.anyBool());
                break;
            }
            case 39:
                Java_varrow_iso_LightingJNI_removeRoomLight(env, nullptr, in.anyInt());
                break;
            case 40: {
                const int32_t id = in.anyInt();
                Java_varrow_iso_LightingJNI_setRoomLightActive(env, nullptr, id, in.anyBool());
                break;
            }
            case 41: {
                const int32_t id = in.anyInt();
                float v[7];
                for (float& f : v) f = in.anyFloat();
                const jboolean cone = in.anyBool();
                const float coneDot = in.anyFloat();
                Java_varrow_iso_LightingJNI_updateTorch(env, nullptr, id, v[0], v[1], v[2], v[3],
                                                        v[4], v[5], v[6], cone, coneDot,
                                                        in.anyInt());
                break;
            }
            case 42:
                Java_varrow_iso_LightingJNI_removeTorch(env, nullptr, in.anyInt());
                break;
            // Composite steps: what a game does in one frame, so short inputs get far.
            case 43:
            case 44: {
                // A hand-over of player p: an empty update with its current size.
                const int32_t p = in.byte() & 3;
                // A player with no accepted size has no hand-over to make.
                if (sizes.w[p] == 0) break;
                Java_varrow_iso_LightingJNI_stateBeginUpdate(env, nullptr, p, 0, 0, sizes.w[p],
                                                             sizes.h[p]);
                Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);
                break;
            }
            case 45:
            case 46: {
                // A chunk rebuilt in an update of player p (of its current size).
                const int32_t p = in.byte() & 3;
                // cx and cy are read before the cap check, so a skipped fill still consumes them
                // but not fillChunk's bytes.
                const int32_t cx = in.anyInt(), cy = in.anyInt();
                if (chunkFills++ >= kMaxChunkFills) break;
                if (sizes.w[p] == 0) sizes.w[p] = sizes.h[p] = 2;
                // Ends any update left open so the fill has an update of its own. An exception
                // this raises is cleared after the step.
                Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);
                Java_varrow_iso_LightingJNI_stateBeginUpdate(env, nullptr, p, 0, 0, sizes.w[p],
                                                             sizes.h[p]);
                // The fill uses the window at chunk origin (0, 0) while cx and cy come from the
                // input, so the chunk may lie outside the window.
                fillChunk(env, in, cx, cy);
                Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);
                break;
            }
            case 47: {
                // A frame of player p in a small window at chunk (0, 0): chunk, player, frame.
                const int32_t p = in.byte() & 3;
                if (sizes.w[p] == 0) sizes.w[p] = sizes.h[p] = 2;
                Java_varrow_iso_LightingJNI_stateBeginUpdate(env, nullptr, p, 0, 0, sizes.w[p],
                                                             sizes.h[p]);
                const float x = in.anyFloat(), y = in.anyFloat();
                // Only the position comes from the input; the look direction, flags and near
                // values are fixed.
                Java_varrow_iso_LightingJNI_playerSet(env, nullptr, x, y, 0.0f, 1.0f, 0.0f, 0, 0, 0,
                                                      0, 0.5f, 2.0f, 0.0f);
                Java_varrow_iso_LightingJNI_stateEndFrame(env, nullptr, 0.5f, 0.5f, 0.5f, 1.0f,
                                                          1.0f, 1.0f, 1.0f, 0, 100.0f);
                Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);
                break;
            }
            case 48: {
                // Light, then publish every player.
                if (lightingUpdates++ < kMaxLightingUpdates) {
                    lightWithinBudget(env, in.time(clock), budget);
                }
                // Publishes every player that has a size, even those whose state may have been
                // destroyed.
                for (int32_t p = 0; p < 4; ++p) {
                    if (sizes.w[p] == 0) continue;
                    Java_varrow_iso_LightingJNI_stateBeginUpdate(env, nullptr, p, 0, 0, sizes.w[p],
                                                                 sizes.h[p]);
                    Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);
                }
                break;
            }
            case 49:
                // Uses the 64-element array for the getSquareLighting checks.
                checkPlayer(api, jni, arrays[3], in.byte() & 3);
                break;
            case 50: {
                // A light near the origin with an arbitrary radius: the radius and level are
                // what matter, and a random position would almost never be near a window.
                const int32_t id = in.anyInt();
                // Coordinates sign-extend to -128..127 around the origin.
                const int32_t x = int8_t(in.byte()), y = int8_t(in.byte());
                const int32_t z = in.anyInt(), radius = in.anyInt();
                Java_varrow_iso_LightingJNI_addLight(env, nullptr, id, x, y, z, radius, 1.0f, 0.5f,
                                                     0.25f, 0, 1);
                break;
            }
            default: {
                // A room light near the origin with arbitrary extent.
                const int32_t id = in.anyInt();
                const int32_t x = int8_t(in.byte()), y = int8_t(in.byte());
                const int32_t w = in.anyInt(), h = in.anyInt();
                // The level is limited to 0..7, while the room and extent stay arbitrary.
                const int32_t room = in.anyInt(), z = in.byte() & 7;
                Java_varrow_iso_LightingJNI_addRoomLight(env, nullptr, id, 0, room, x, y, z, w, h,
                                                         1);
                break;
            }
        }
        // Cleared after every op so one call's exception does not carry into the next. Op 2 relies
        // on this by checking hasException itself.
        jni.clearException();
        (void)sizes;
    }
    // Whatever happened, the engine must still light and publish, and answer consistently.
    for (int round = 0; round < 2; ++round) {
        lightWithinBudget(env, clock += 16000000, budget);
        for (int32_t p = 0; p < 4; ++p) {
            // Skips players with no accepted size or no state, for example after a destroy.
            if (sizes.w[p] == 0 || slotState(p) == nullptr) continue;
            Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);  // an update left open
            jni.clearException();
            Java_varrow_iso_LightingJNI_stateBeginUpdate(env, nullptr, p, 0, 0, sizes.w[p],
                                                         sizes.h[p]);
            Java_varrow_iso_LightingJNI_stateEndUpdate(env, nullptr);
            jni.clearException();
        }
    }
    // All four slots are checked, including empty ones.
    for (int32_t p = 0; p < 4; ++p) checkPlayer(api, jni, arrays[3], p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A new TestJni for each input, so its exception and element counts start at zero.
    TestJni jni;
    Api api(jni);
    JNIEnv* env = jni.env();
    // Every input starts from a loaded library: destroy keeps the fade rate and frame colour.
    api.destroy();
    // The same rate that EngineTest::SetUp uses.
    api.configure(0.002f);
    Context& ctx = context();
    // Black, as in EngineTest::SetUp, so each input's results do not depend on the previous
    // input's frame colour.
    ctx.frameColor.red = ctx.frameColor.green = ctx.frameColor.blue = 0.0f;

    jintArray arrays[4] = {jni.newIntArray(0), jni.newIntArray(42), jni.newIntArray(43),
                           jni.newIntArray(64)};
    Input in(data, size);
    runCalls(env, api, jni, in, arrays);
    // Destroy comes first, so array elements still held once the states are gone count as a
    // violation.
    api.destroy();
    if (jni.outstandingElements != 0) violation("array elements obtained and never released");
    return 0;
}
