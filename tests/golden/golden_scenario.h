// The golden scenario: a fixed session played through the library's 43 exports, whose published
// results are hashed square by square. Every build of the library (Linux, lumetra64.dll,
// lumetra32.dll) must produce the same hashes, bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library_exports.h"

namespace lumetra::golden {

/// FNV-1a, 64 bits, over little-endian bytes: the same value on every platform.
class Fnv1a64 {
public:
    void byte(uint8_t b) {
        hash_ ^= b;
        hash_ *= 0x100000001b3ULL;
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    /// The float's bits, so that -0.0f, NaN payloads and every last bit count.
    void f32(float v);
    void boolean(bool v) { byte(v ? 1 : 0); }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ULL;
};

/// One line of the result: a labelled hash of one checkpoint of one player (or the total).
struct GoldenLine {
    std::string label;
    uint64_t hash = 0;
};

struct GoldenResult {
    std::vector<GoldenLine> lines;        ///< per checkpoint and player, in play order
    uint64_t total = 0;                   ///< over every line
    int64_t queries = 0;                  ///< result queries made
    std::vector<std::string> exceptions;  ///< Java exceptions the library threw (must be none)
};

/// Plays the scenario against `library` from a freshly loaded (or destroyed) engine and ends
/// with `destroy`.
GoldenResult runGoldenScenario(const LibraryExports& library);

/// Hex form of a hash, 16 lower-case digits.
std::string hex(uint64_t value);

}  // namespace lumetra::golden
