// The light registry under the two threads it serves: the main thread changes colours, torches
// and temporary lights and hands states over while a second thread runs lighting updates.
// Built with ThreadSanitizer this test must stay silent; in every build it checks that the
// records came through consistent.
#include "light_test_support.h"
#include "record_helpers.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace lumetra::test {
namespace {

using LightThreadsTest = LightTest;

/// What the lighting pass reads of the records a state holds, read here as well so that the
/// test races the main thread's writes even where the pass would skip a record (a torch out of
/// sight, a light out of reach). Only states the lighting thread owns are looked at: started
/// and not ready, the same test DoLightingUpdateNew makes.
float readHeldRecords() {
    constexpr auto relaxed = std::memory_order_relaxed;
    float sum = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        const PlayerState* state = playerState(i);
        if (state == nullptr || state->resultsReady.load(std::memory_order_acquire) ||
            !state->started.load(std::memory_order_acquire)) {
            continue;
        }
        for (const Light* light : state->lighting.stateLights) {
            sum += float(light->id + light->x + light->y + light->z + light->radius +
                         light->startLife + light->life.load(relaxed) + light->activeInState[i]);
            sum += light->r.load(relaxed) + light->g.load(relaxed) + light->b.load(relaxed);
        }
        for (const RoomLight* room : state->lighting.stateRoomLights) {
            sum += float(room->id + room->buildingId + room->roomId + room->x + room->y + room->z +
                         room->width + room->height + room->activeInState[i]);
        }
        for (const Torch* torch : state->lighting.stateTorches) {
            sum += float(torch->id.load(relaxed) + torch->focus.load(relaxed)) +
                   torch->x.load(relaxed) + torch->y.load(relaxed) + torch->z.load(relaxed) +
                   torch->dirX.load(relaxed) + torch->dirY.load(relaxed) +
                   torch->range.load(relaxed) + torch->strength.load(relaxed) +
                   torch->coneDot.load(relaxed) + (torch->cone.load(relaxed) ? 1.0f : 0.0f);
        }
    }
    return sum;
}

TEST_F(LightThreadsTest, MainThreadChangesLightsWhileTheLightingThreadRuns) {
    widthChunks = 1;
    heightChunks = 1;
    for (int32_t player = 0; player < 2; ++player) {
        api.stateBeginUpdate(player, 0, 0, widthChunks, heightChunks);
        describeOpenChunk(0, 0);
        api.playerSet(4.5f + float(player), 5.5f, 0.0f, 1.0f, 0.0f, false, false, false, false,
                      0.0f, 0.0f, 0.0f);
        api.stateEndUpdate();
    }
    for (int32_t id = 1; id <= 4; ++id) {
        api.addLight(id, 2 * id, 5, 0, 3, 0.5f, 0.5f, 0.5f, 0, true);
    }
    api.addRoomLight(1, 0, 0, 6, 6, 0, 3, 3, true);
    addTorch(1);
    addTorch(2);
    ASSERT_EQ(takeException(), "");

    std::atomic<bool> stop{false};
    std::atomic<int64_t> passes{0};
    std::thread lighting([&] {
        TestJni lightingJni;
        Api lightingApi{lightingJni};
        int64_t time = 1'000'000'000;
        volatile float sink = 0.0f;
        while (!stop.load(std::memory_order_acquire)) {
            sink = sink + readHeldRecords();
            lightingApi.DoLightingUpdateNew(time += 16'000'000);
            passes.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    // Main thread: colours, torches and temporary lights change between hand-overs, which
    // happen whenever a state's results are waiting.
    const LightRegistry& reg = lightRegistry();
    std::set<const Light*> tempRecords;
    int tempAdds = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(1500);
    int iteration = 0;
    int32_t lastHandOver = 0;
    for (;; ++iteration) {
        const float shade = float(iteration % 10) / 10.0f;
        for (int32_t id = 1; id <= 4; ++id) api.setLightColor(id, shade, 1.0f - shade, 0.25f);
        api.setLightActive(3, iteration % 2 == 0);
        api.setRoomLightActive(1, iteration % 3 != 0);
        api.updateTorch(1, 5.0f + shade, 5.0f, 0.0f, 1.0f - shade, shade, 4.0f + shade, 1.0f,
                        iteration % 2 == 0, 0.5f, iteration % 6);
        if (iteration % 5 == 4) {
            api.removeTorch(2);
        } else {
            api.updateTorch(2, 3.5f, 3.5f, 0.0f, 0.0f, 1.0f, 3.0f, 0.5f, false, 0.0f, 0);
        }
        // Temporary lights come and go once per hand-over, at the rate a game's frames would
        // add them; faster, the unreachable ones pile up faster than they expire.
        const int32_t handOvers = api.stateUpdateCounter(1);
        if (handOvers == lastHandOver) {
            // no new frame for the temporary lights
        } else if ((lastHandOver = handOvers) % 2 == 0) {
            const int32_t id = 100 + handOvers % 6;
            api.addTempLight(id, 1 + handOvers % 8, 4, 0, 2, 1.0f, shade, 0.0f, 2 + handOvers % 3);
            tempRecords.insert(liveLight(id));
            ++tempAdds;
        } else if (Light* old = liveLight(100 + (handOvers + 3) % 6)) {
            api.removeLight(old->id);  // temporary lights may also be removed outright
        }
        for (int32_t player = 0; player < 2; ++player) {
            api.stateBeginUpdate(player, 0, 0, widthChunks, heightChunks);
            api.stateEndFrame(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, false, 0.0f);
            api.stateEndUpdate();
        }
        const bool enough = iteration >= 1500 && api.stateUpdateCounter(0) >= 30 &&
                            api.stateUpdateCounter(1) >= 30 && int(tempRecords.size()) < tempAdds;
        if (enough || std::chrono::steady_clock::now() > deadline) break;
        // A game's main thread does other work between these calls; spinning here would only
        // starve the lighting thread on a loaded machine.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop.store(true, std::memory_order_release);
    lighting.join();
    EXPECT_EQ(takeException(), "");

    EXPECT_GT(passes.load(), 0);
    EXPECT_GE(api.stateUpdateCounter(0), 1) << "no hand-over of state 0 raced the lighting thread";
    EXPECT_GE(api.stateUpdateCounter(1), 1);
    EXPECT_LT(int(tempRecords.size()), tempAdds) << "temporary-light records were never reused";

    // Quiet again: let both states take in the last changes, then check every record.
    for (int round = 0; round < 3; ++round) {
        runLighting();
        for (int32_t player = 0; player < 2; ++player) {
            api.stateBeginUpdate(player, 0, 0, widthChunks, heightChunks);
            api.stateEndUpdate();
        }
    }
    runLighting();
    std::set<const Light*> seen;
    for (auto* light : pointersOf(reg.lights)) EXPECT_TRUE(seen.insert(light).second);
    for (auto* light : pointersOf(reg.retiredLights)) EXPECT_TRUE(seen.insert(light).second);
    for (auto* light : pointersOf(reg.spareLights)) EXPECT_TRUE(seen.insert(light).second);
    for (int32_t player = 0; player < 2; ++player) {
        const PlayerState* state = playerState(player);
        for (auto* light : pointersOf(reg.lights)) {
            EXPECT_EQ(heldBy(light, player), 1);
            EXPECT_EQ(countOf(state->lighting.stateLights, light), 1);
        }
        for (const Light* light : state->lighting.stateLights) {
            EXPECT_TRUE(contains(pointersOf(reg.lights), light))
                << "a state still lights with a retired light";
        }
        for (auto* light : pointersOf(reg.spareLights)) EXPECT_EQ(heldBy(light, player), 0);
        std::vector<Torch*> live;
        for (auto* torch : pointersOf(reg.torches)) {
            if (torch->id.load() != 0) live.push_back(torch);
        }
        EXPECT_EQ(state->lighting.stateTorches, live);
        EXPECT_EQ(state->lighting.stateRoomLights, pointersOf(reg.roomLights));
    }
    EXPECT_TRUE(reg.retiredLights.empty());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf(
        "[ info     ] %d main iterations, %lld lighting updates, %d hand-overs of state 0 "
        "in %lld ms\n",
        iteration + 1, static_cast<long long>(passes.load()), api.stateUpdateCounter(0),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

}  // namespace
}  // namespace lumetra::test
