// The first cycle through the exported functions: a state starts, is lit and publishes.
#include "engine_fixture.h"

namespace lumetra::test {
namespace {

using SmokeTest = EngineTest;

TEST_F(SmokeTest, FirstUpdateWithAPlayerStartsTheStateAndPublishes) {
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    describeOpenChunk(1, 1);
    api.playerSet(15.5f, 15.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
    api.stateEndUpdate();
    EXPECT_EQ(takeException(), "");
    EXPECT_FALSE(api.WaitingForMain());
    api.DoLightingUpdateNew(1000);
    EXPECT_TRUE(api.WaitingForMain());
    EXPECT_EQ(api.stateUpdateCounter(0), 0);
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    EXPECT_TRUE(api.chunkLightingDone(1, 1) == false);  // nothing published before this hand-over
    api.stateEndUpdate();
    EXPECT_EQ(api.stateUpdateCounter(0), 1);
    EXPECT_FALSE(api.WaitingForMain());
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    EXPECT_TRUE(api.chunkLightingDone(1, 1));
    api.stateEndUpdate();
    EXPECT_EQ(takeException(), "");
}

}  // namespace
}  // namespace lumetra::test
