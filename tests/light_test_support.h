// Shared pieces of the light-source tests: a fixture that drives player states through the
// real update cycle, and short ways to look at the registry and a state's light records.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine_fixture.h"
#include "lights/light.h"
#include "lights/light_registry.h"
#include "record_helpers.h"
#include "state/context.h"
#include "state/light_sync.h"
#include "state/player_state.h"
#include "state/update_command.h"

namespace lumetra::test {

inline constexpr const char* kDuplicateLight =
    "java/lang/IllegalStateException: duplicate light id";
inline constexpr const char* kUnknownLight = "java/lang/IllegalStateException: unknown light id";
inline constexpr const char* kDuplicateRoomLight =
    "java/lang/IllegalStateException: duplicate room-light id";
inline constexpr const char* kUnknownRoomLight =
    "java/lang/IllegalStateException: unknown room-light id";

inline LightRegistry& lightRegistry() {
    return context().registry;
}

inline PlayerState* playerState(int32_t playerIndex) {
    return context().playerStates[playerIndex].load(std::memory_order_acquire);
}

template <class T>
int countOf(const std::vector<T*>& list, const T* record) {
    return int(std::count(list.begin(), list.end(), record));
}

template <class T>
bool contains(const std::vector<T*>& list, const T* record) {
    return countOf(list, record) != 0;
}

/// Byte `playerIndex` of a light's inState.
inline int heldBy(const Light* light, int32_t playerIndex) {
    return light->inState[playerIndex].load(std::memory_order_relaxed);
}

/// The LightChanges commands waiting in a state's replay list.
inline std::vector<UpdateCommand*> lightChangesIn(const PlayerState* state) {
    std::vector<UpdateCommand*> found;
    for (const auto& command : state->replay) {
        if (command->type == CommandType::LightChanges) found.push_back(command.get());
    }
    return found;
}

class LightTest : public EngineTest {
protected:
    /// Creates (or keeps) the state of `player` and starts it with a player record. No frame
    /// is ended, so temporary lights never age in these tests unless a test writes `life`.
    void startPlayer(int32_t player) { updatePlayer(player, 5.5f, 5.5f, 0.0f, 1.0f, 0.0f, false); }

    /// Runs the lighting thread once (every pending state is replayed and lit), then hands
    /// `player` over: its light synchronisation runs and a LightChanges command, if any, waits
    /// at the end of its replay list.
    void synchronise(int32_t player) {
        ASSERT_TRUE(lightAndPublish(player, nextTime())) << "player " << player << " not ready";
    }

    /// Runs the lighting thread once without a hand-over: pending light changes are applied.
    void runLighting() { api.DoLightingUpdateNew(nextTime()); }

    /// The live light with `id`, through the registry's id index; null when there is none.
    Light* liveLight(int32_t id) { return findLight(lightRegistry(), id); }
    RoomLight* liveRoomLight(int32_t id) { return findRoomLight(lightRegistry(), id); }

    /// A light with only the id and position varying.
    void addWhiteLight(int32_t id, bool active = true) {
        api.addLight(id, 5, 5, 0, 4, 1.0f, 1.0f, 1.0f, 0, active);
    }
    void addRoom(int32_t id, bool active = true) {
        api.addRoomLight(id, 1, 2, 0, 0, 0, 3, 3, active);
    }
    void addTorch(int32_t id) {
        api.updateTorch(id, 5.5f, 5.5f, 0.0f, 1.0f, 0.0f, 4.0f, 1.0f, false, 0.0f, 0);
    }

    int64_t nextTime() { return time_ += 16'000'000; }

private:
    int64_t time_ = 1'000'000'000;
};

}  // namespace lumetra::test
