// The fixture every engine test uses: a fresh library state (destroy before and after each
// test), a test JNI environment and short helpers that drive the real update cycle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "jni_test_env.h"
#include "native_api.h"

namespace lumetra::test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The exception thrown since the last check ("" for none), then clears it.
    std::string takeException();

    /// Describes chunk (cx, cy) of the current state with every square of level z present:
    /// no walls, in building `buildingId`, room `roomId` (-1: outdoors).
    void describeOpenChunk(int32_t cx, int32_t cy, int32_t z = 0, int32_t buildingId = 0,
                           int32_t roomId = -1);
    /// One update of `player` that sets the player (and ends a frame when `frame` is true).
    void updatePlayer(int32_t player, float x, float y, float z, float lookX = 1.0f,
                      float lookY = 0.0f, bool frame = true);
    /// Runs the lighting thread once at `time` and publishes the results of `player` with an
    /// empty update; returns whether a publication happened.
    bool lightAndPublish(int32_t player, int64_t time);

    TestJni jni;
    Api api{jni};
    int32_t widthChunks = 3;  ///< window size used by the helpers' stateBeginUpdate
    int32_t heightChunks = 3;
};

}  // namespace lumetra::test
