// The layout of a recording (LUMETRA_RECORD): what the recorder writes and every reader of
// recordings decodes. docs/recording.md describes the same layout for readers in other
// languages; a change here is a new FORMAT_VERSION there.
//
//   file    = header block*
//   header  = "LREC" u16(FORMAT_VERSION) varint(n) n bytes of "key=value\n" lines
//   block   = 'B' varint(thread) varint(n) n bytes of records     (a thread's next records)
//           | 'E' u8(EndReason)                                   (the recording ended)
//   record  = u8(method | flags) [varint(seq delta)] arguments result extras [exception]
//
// Numbers are little-endian; a varint is 7 bits a byte, low first, high bit set on all but the
// last; ints are zigzag varints; floats their 4 raw bytes; booleans the raw byte Java passed;
// a long is the zigzag varint of its difference from the thread's previous long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumetra::recording {

inline constexpr char MAGIC[4] = {'L', 'R', 'E', 'C'};
inline constexpr uint16_t FORMAT_VERSION = 1;

/// The 43 native methods in alphabetical order of their exported names: a record's method id.
enum class Method : uint8_t {
    DoLightingUpdateNew,
    WaitingForMain,
    addLight,
    addRoomLight,
    addTempLight,
    chunkBeginUpdate,
    chunkEndUpdate,
    chunkLightingDone,
    configure,
    destroy,
    getCanSee,
    getCouldSee,
    getDarkMulti,
    getLightInfo,
    getSeen,
    getSquareLighting,
    getTargetDarkMulti,
    getVertLight,
    playerSet,
    removeLight,
    removeRoomLight,
    removeTorch,
    scrollDown,
    scrollLeft,
    scrollRight,
    scrollUp,
    setLightActive,
    setLightColor,
    setRoomLightActive,
    squareAddCurtain,
    squareAddDoor,
    squareAddThumpable,
    squareAddWindow,
    squareBeginUpdate,
    squareEndUpdate,
    squareSet,
    squareSetNull,
    stateBeginUpdate,
    stateEndFrame,
    stateEndUpdate,
    stateUpdateCounter,
    teleport,
    updateTorch,
};
inline constexpr int METHOD_COUNT = 43;

/// A method's Java signature. Argument letters: i int, f float, z boolean, j long, a int[];
/// result letters: v void, z boolean, i int, f float.
struct MethodInfo {
    const char* name;
    const char* arguments;
    char result;
};

inline constexpr MethodInfo METHODS[METHOD_COUNT] = {
    {"DoLightingUpdateNew", "j", 'v'},
    {"WaitingForMain", "", 'z'},
    {"addLight", "iiiiifffiz", 'v'},
    {"addRoomLight", "iiiiiiiiz", 'v'},
    {"addTempLight", "iiiiifffi", 'v'},
    {"chunkBeginUpdate", "ii", 'v'},
    {"chunkEndUpdate", "", 'v'},
    {"chunkLightingDone", "ii", 'z'},
    {"configure", "f", 'v'},
    {"destroy", "", 'v'},
    {"getCanSee", "iiii", 'z'},
    {"getCouldSee", "iiii", 'z'},
    {"getDarkMulti", "iiii", 'f'},
    {"getLightInfo", "iiiii", 'f'},
    {"getSeen", "iiii", 'z'},
    {"getSquareLighting", "iiiia", 'z'},
    {"getTargetDarkMulti", "iiii", 'f'},
    {"getVertLight", "iiiii", 'i'},
    {"playerSet", "fffffzzzzfff", 'v'},
    {"removeLight", "i", 'v'},
    {"removeRoomLight", "i", 'v'},
    {"removeTorch", "i", 'v'},
    {"scrollDown", "i", 'v'},
    {"scrollLeft", "i", 'v'},
    {"scrollRight", "i", 'v'},
    {"scrollUp", "i", 'v'},
    {"setLightActive", "iz", 'v'},
    {"setLightColor", "ifff", 'v'},
    {"setRoomLightActive", "iz", 'v'},
    {"squareAddCurtain", "iz", 'v'},
    {"squareAddDoor", "zzz", 'v'},
    {"squareAddThumpable", "zzzz", 'v'},
    {"squareAddWindow", "zzz", 'v'},
    {"squareBeginUpdate", "iii", 'v'},
    {"squareEndUpdate", "", 'v'},
    {"squareSet", "zzzzziii", 'v'},
    {"squareSetNull", "iii", 'v'},
    {"stateBeginUpdate", "iiiii", 'v'},
    {"stateEndFrame", "fffffffzf", 'v'},
    {"stateEndUpdate", "", 'v'},
    {"stateUpdateCounter", "i", 'i'},
    {"teleport", "iii", 'v'},
    {"updateTorch", "ifffffffzfi", 'v'},
};

constexpr const MethodInfo& info(Method m) {
    return METHODS[static_cast<int>(m)];
}

/// The first byte of a record: the method id in the low six bits and two flags.
inline constexpr uint8_t METHOD_MASK = 0x3F;
inline constexpr uint8_t FLAG_SEQUENCE = 0x40;  ///< a seq delta follows (otherwise it is 1)
inline constexpr uint8_t FLAG_THREW = 0x80;     ///< the call threw: an exception part ends it

/// Block tags.
inline constexpr uint8_t BLOCK_RECORDS = 'B';
inline constexpr uint8_t BLOCK_END = 'E';

/// Why a recording ended (the byte after an end block's tag). A file without an end block was
/// cut short: the process died, or it is still being written.
enum class EndReason : uint8_t {
    Exit = 1,       ///< the process exited
    SizeLimit = 2,  ///< LUMETRA_RECORD_MAX_MB was reached: later calls are missing
    Stopped = 3,    ///< the recording was stopped by the program (tests, tools)
};

/// What a stateEndUpdate did at the hand-over (the extra byte of its record).
enum class HandOver : uint8_t {
    Waited = 0,     ///< no hand-over: the changes stay recorded for a later one
    Started = 1,    ///< the state's first update with a player: it takes part in lighting now
    Published = 2,  ///< results were published and the changes handed to the lighting thread
};

/// The class of a thrown exception (the first byte of a record's exception part).
enum class Thrown : uint8_t {
    Other = 0,
    IllegalArgument = 1,
    IllegalState = 2,
    OutOfMemory = 3,
};

/// Messages longer than this are cut in a record.
inline constexpr size_t MAX_MESSAGE = 200;

// --- Numbers ---------------------------------------------------------------------------------

inline uint32_t zigzag32(int32_t v) {
    return (static_cast<uint32_t>(v) << 1) ^
           static_cast<uint32_t>(-(static_cast<uint32_t>(v) >> 31));
}
inline int32_t unzigzag32(uint32_t v) {
    return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1u)));
}
inline uint64_t zigzag64(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ (0u - (static_cast<uint64_t>(v) >> 63));
}
inline int64_t unzigzag64(uint64_t v) {
    return static_cast<int64_t>((v >> 1) ^ (0u - (v & 1u)));
}

/// Writes `v` as a varint at `out`; returns the byte after it (at most 10 bytes).
inline uint8_t* putVarint(uint8_t* out, uint64_t v) {
    while (v >= 0x80) {
        *out++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<uint8_t>(v);
    return out;
}

inline uint8_t* putU32(uint8_t* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) *out++ = static_cast<uint8_t>(v >> (8 * k));
    return out;
}

inline uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline float bitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// --- Answers ---------------------------------------------------------------------------------

inline constexpr uint32_t FNV32_OFFSET = 2166136261u;
inline constexpr uint32_t FNV32_PRIME = 16777619u;
inline constexpr uint64_t FNV64_OFFSET = 14695981039346656037ull;
inline constexpr uint64_t FNV64_PRIME = 1099511628211ull;

/// The ints of a getSquareLighting answer: the 13 fixed ones and the contribution records
/// (element 12 counts them, at most 5). Elements after them are the caller's.
inline int squareLightingLength(const int32_t* out) {
    const int32_t n = out[12] < 0 ? 0 : out[12] > 5 ? 5 : out[12];
    return 13 + 6 * n;
}

/// FNV-1a (32 bits) of a getSquareLighting answer, each int as 4 little-endian bytes.
inline uint32_t squareLightingHash(const int32_t* out) {
    uint32_t h = FNV32_OFFSET;
    const int length = squareLightingLength(out);
    for (int i = 0; i < length; ++i) {
        const uint32_t v = static_cast<uint32_t>(out[i]);
        for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFFu)) * FNV32_PRIME;
    }
    return h;
}

/// The calls whose answers a replay hashes: everything that reads published results.
/// WaitingForMain is left out: its answer depends on how far the lighting thread had got.
constexpr bool isHashedQuery(Method m) {
    switch (m) {
        case Method::getSeen:
        case Method::getCanSee:
        case Method::getCouldSee:
        case Method::getDarkMulti:
        case Method::getTargetDarkMulti:
        case Method::getLightInfo:
        case Method::getVertLight:
        case Method::getSquareLighting:
        case Method::chunkLightingDone:
        case Method::stateUpdateCounter:
            return true;
        default:
            return false;
    }
}

/// FNV-1a (64 bits) over the answers of a sequence of queries, fed one call at a time: the
/// method id, then 0xFF and the class of an exception, or the answer as 4 little-endian bytes
/// (a boolean as 0 or 1, a float as its bits) followed, for a getSquareLighting that answered
/// true, by squareLightingHash.
class AnswerHash {
public:
    void answered(Method m, uint32_t value, bool hasSquare, uint32_t squareHash) {
        byte(static_cast<uint8_t>(m));
        u32(value);
        if (hasSquare) u32(squareHash);
    }
    void threw(Method m, Thrown kind) {
        byte(static_cast<uint8_t>(m));
        byte(0xFF);
        byte(static_cast<uint8_t>(kind));
    }
    uint64_t value() const { return h_; }

private:
    void byte(uint8_t b) { h_ = (h_ ^ b) * FNV64_PRIME; }
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k) byte(static_cast<uint8_t>(v >> (8 * k)));
    }
    uint64_t h_ = FNV64_OFFSET;
};

}  // namespace lumetra::recording
