// Light source records: point lights (permanent or temporary), room lights and torches.
//
// Fields that the main thread may write while a lighting pass reads them are atomics read and
// written whole (relaxed): a pass sees the old or the new value of each field.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/limits.h"

namespace lumetra {

/// A point light; temporary lights are lights with startLife > 0.
struct Light {
    int32_t id = 0;              ///< Java id; key in lightsById
    int32_t x = 0;               ///< world square x
    int32_t y = 0;               ///< world square y
    int32_t z = 0;               ///< level
    int32_t radius = 0;          ///< reach [squares]; above 10 uses the large-light path
    std::atomic<float> r{0.0f};  ///< colour [0..1 nominal], stored unchanged
    std::atomic<float> g{0.0f};
    std::atomic<float> b{0.0f};
    bool active = false;           ///< main thread only; copied into activeInState
    std::atomic<int32_t> life{0};  ///< remaining frames of a temporary light; -1 permanent
    int32_t startLife = 0;         ///< life at creation; > 0 marks a temporary light
    /// Byte i: player state i holds the light. Cleared on the lighting thread with release,
    /// tested on the main thread with acquire before the record is reused.
    std::atomic<uint8_t> inState[PLAYER_SLOTS] = {};
    uint8_t activeInState[PLAYER_SLOTS] = {};  ///< byte i: `active` at state i's last sync
};

/// A lit rectangle belonging to one room. Read by the lighting thread only through a state's
/// stateRoomLights, which the main thread changes only while that state is not being lit.
struct RoomLight {
    int32_t id = 0;
    int32_t buildingId = 0;
    int32_t roomId = 0;
    int32_t x = 0;       ///< left edge [squares]
    int32_t y = 0;       ///< top edge [squares]
    int32_t z = 0;       ///< level
    int32_t width = 0;   ///< covers x .. x + width - 1
    int32_t height = 0;  ///< covers y .. y + height - 1
    bool active = false;
    uint8_t inState[PLAYER_SLOTS] = {};
    uint8_t activeInState[PLAYER_SLOTS] = {};
};

/// The colour of a room light [0..1 per component], and the amounts a room light adds to the
/// raw colour bytes of its squares (255 times the colour, kept exact).
struct RoomLightColour {
    float red, green, blue;
};
constexpr RoomLightColour ROOM_LIGHT_COLOUR{0.9f, 0.8f, 0.7f};
constexpr RoomLightColour ROOM_LIGHT_RAW{229.5f, 204.0f, 178.5f};

/// A directional light carried by a player. Every field the pass reads is a relaxed atomic:
/// updateTorch may overwrite them while a pass runs.
struct Torch {
    std::atomic<int32_t> id{0};  ///< Java id; 0 marks a removed torch
    std::atomic<float> x{0.0f};  ///< position [squares]
    std::atomic<float> y{0.0f};
    std::atomic<float> z{0.0f};     ///< level; its integer part is compared with square levels
    std::atomic<float> dirX{0.0f};  ///< facing direction, any length
    std::atomic<float> dirY{0.0f};
    std::atomic<float> range{0.0f};      ///< reach [squares]
    std::atomic<float> strength{0.0f};   ///< brightness factor
    std::atomic<bool> cone{false};       ///< limit to the cone given by coneDot
    std::atomic<float> coneDot{0.0f};    ///< cosine of the cone's half-angle
    std::atomic<int32_t> focus{0};       ///< 0 none; 1..3 scale; 4+ subtract
    uint8_t inState[PLAYER_SLOTS] = {};  ///< main thread only
};

// A field read whole must not hide a lock: both targets have these lock-free.
static_assert(std::atomic<float>::is_always_lock_free, "atomic float must be lock-free");
static_assert(std::atomic<int32_t>::is_always_lock_free, "atomic int32 must be lock-free");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "atomic byte must be lock-free");
static_assert(std::atomic<bool>::is_always_lock_free, "atomic bool must be lock-free");

/// Whether any player state holds the light. The acquire loads pair with the lighting
/// thread's release when it lets go, so reusing the record comes after its last read there.
inline bool heldByAnyState(const Light& light) {
    for (const auto& held : light.inState) {
        if (held.load(std::memory_order_acquire) != 0) return true;
    }
    return false;
}

/// Whether any player state holds the room light or torch (bytes the main thread alone uses).
template <class Record>
bool heldByAnyState(const Record& record) {
    for (uint8_t held : record.inState) {
        if (held != 0) return true;
    }
    return false;
}

inline float loadRelaxed(const std::atomic<float>& v) {
    return v.load(std::memory_order_relaxed);
}
inline int32_t loadRelaxed(const std::atomic<int32_t>& v) {
    return v.load(std::memory_order_relaxed);
}
inline bool loadRelaxed(const std::atomic<bool>& v) {
    return v.load(std::memory_order_relaxed);
}

}  // namespace lumetra
