/*
 * Gives each test an engine that has been destroyed and reconfigured with rate 0.002, a black
 * frame colour and no pending exception. On teardown it destroys the engine again and fails if
 * array elements were obtained and never released. The helpers drive whole updates with the
 * fixture's widthChunks by heightChunks window at chunk origin (0, 0). describeOpenChunk opens no
 * update of its own and writes into whatever update is open.
 */
#include "engine_fixture.h"

#include "state/context.h"

namespace lumetra::test {

void EngineTest::SetUp() {
    api.destroy();
    api.configure(0.002f);
    Context& ctx = context();
    // Written straight into the context because destroy, called above, leaves the frame colour as
    // it was.
    ctx.frameColor.red = ctx.frameColor.green = ctx.frameColor.blue = 0.0f;
    jni.clearException();
}

void EngineTest::TearDown() {
    api.destroy();
    EXPECT_EQ(jni.outstandingElements, 0) << "array elements obtained and never released";
}

std::string EngineTest::takeException() {
    std::string e = jni.exception();
    jni.clearException();
    return e;
}

void EngineTest::describeOpenChunk(int32_t cx, int32_t cy, int32_t z, int32_t buildingId,
                                   int32_t roomId) {
    api.chunkBeginUpdate(cx, cy);
    for (int32_t x = 0; x < 10; ++x) {
        for (int32_t y = 0; y < 10; ++y) {
            api.squareBeginUpdate(x, y, z);
            api.squareSet(false, false, false, false, false, 0, buildingId, roomId);
            api.squareEndUpdate();
        }
    }
    api.chunkEndUpdate();
}

void EngineTest::updatePlayer(int32_t player, float x, float y, float z, float lookX, float lookY,
                              bool frame) {
    api.stateBeginUpdate(player, 0, 0, widthChunks, heightChunks);
    api.playerSet(x, y, z, lookX, lookY, false, false, false, false, 0.0f, 0.0f, 0.0f);
    if (frame) api.stateEndFrame(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, false, 0.0f);
    api.stateEndUpdate();
}

bool EngineTest::lightAndPublish(int32_t player, int64_t time) {
    // Read before the lighting run, so a change made by either the run or the empty update that
    // follows shows up in the comparison.
    const int32_t before = api.stateUpdateCounter(player);
    api.DoLightingUpdateNew(time);
    api.stateBeginUpdate(player, 0, 0, widthChunks, heightChunks);
    api.stateEndUpdate();
    return api.stateUpdateCounter(player) != before;
}

}  // namespace lumetra::test
