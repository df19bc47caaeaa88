// The recorder: what it writes reads back call for call, a replay of a two-thread session gives
// the session's answers, and the size limit and a write error stop it without touching the game.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "export_table.h"
#include "native/recorder.h"
#include "recording_reader.h"
#include "recording_replay.h"
#include "state/context.h"

#if defined(__linux__)
#include <sys/resource.h>

#include <csignal>
#endif

namespace lumetra::test {
namespace {

using recording::HandOver;
using recording::Method;
using replay::RecordedCall;
using replay::Recording;

// Returns the float's raw bit pattern as an int32 so float arguments sit in a RecordedCall's int32
// slots the way the recorder stores them. For example, bits(-0.0f) differs from bits(0.0f), and a
// NaN keeps its payload.
int32_t bits(float f) {
    return int32_t(recording::floatBits(f));
}

// Copies the arguments in order into args and counts them in argCount, which relies on a fresh
// RecordedCall starting with argCount at zero. The time defaults to 0, so only the lighting-update
// entries in the script pass one.
RecordedCall make(Method m, std::vector<int32_t> args, int64_t time = 0) {
    RecordedCall c;
    c.method = m;
    for (int32_t a : args) c.args[c.argCount++] = a;
    c.time = time;
    return c;
}

// Each test records into its own temporary file. TearDown stops any recording the test left
// running, tears the engine down, then deletes the file.
class RecorderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The test name plus a random number keeps tests and repeated runs from writing to the
        // same file.
        path = (std::filesystem::temp_directory_path() /
                ("lumetra-recorder-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(std::random_device{}()) + ".lrec"))
                   .string();
    }
    void TearDown() override {
        // Only a running recording is stopped; the size-limit and write-error tests end with the
        // recorder already in another status.
        if (recorder::status() == recorder::Status::Running) recorder::stop();
        EngineTest::TearDown();
        // The result of std::remove is ignored, so a test that wrote no file still tears down
        // quietly.
        std::remove(path.c_str());
    }
    void startRecording(uint64_t maxBytes = 0) {
        std::string error;
        // As an ASSERT inside a helper, a failed start returns only from this helper; the calling
        // test goes on unless it checks for fatal failures.
        ASSERT_TRUE(recorder::start(path, maxBytes, error)) << error;
    }
    Recording read() {
        Recording r;
        std::string error;
        // EXPECT rather than ASSERT keeps going after a failed read and returns whatever the
        // reader filled in, so the test's own checks report what is wrong.
        EXPECT_TRUE(replay::readRecording(path, r, error)) << error;
        return r;
    }
    /// The library as freshly loaded, for a replay in this process.
    void reset() {
        // destroy comes first, then configure with the same 0.002 the script passes, and the frame
        // color and any pending exception are cleared, so a replay starts from the state a fresh
        // load would have.
        api.destroy();
        api.configure(0.002f);
        context().frameColor = {};
        jni.clearException();
    }

    std::string path;
};

// The script exercises every export once or more, with edge values: INT32 and INT64 extremes, NaN
// with payload, infinities, negative zero, denormals, invalid indices, unknown ids, too-small and
// null arrays.
TEST_F(RecorderTest, EveryMethodAndArgumentKindReadsBackAsCalled) {
    const float nan = recording::bitsFloat(0x7FC00123u);  // a NaN with a payload
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<RecordedCall> script = {
        make(Method::stateBeginUpdate, {INT32_MIN, 0, 0, 2, 2}),  // invalid playerIndex
        make(Method::stateBeginUpdate, {0, -1, 0, 2, 2}),
        make(Method::chunkBeginUpdate, {0, 0}),
        make(Method::squareBeginUpdate, {1, 1, 0}),
        make(Method::squareSet, {1, 0, 2, 255, 1, INT32_MIN, INT32_MAX, -1}),
        make(Method::squareAddCurtain, {0x08, 2}),
        make(Method::squareAddDoor, {1, 0, 1}),
        make(Method::squareAddThumpable, {0, 1, 0, 128}),
        make(Method::squareAddWindow, {1, 1, 0}),
        make(Method::squareEndUpdate, {}),
        make(Method::squareSetNull, {2, 2, 0}),
        make(Method::squareBeginUpdate, {10, 0, 0}),  // invalid x,y,z
        make(Method::chunkEndUpdate, {}),
        make(Method::chunkLightingDone, {0, 0}),
        make(Method::playerSet, {bits(5.5f), bits(-0.0f), bits(0.0f), bits(nan), bits(tiny), 0, 1,
                                 2, 255, bits(FLT_MAX), bits(-inf), bits(-0.3f)}),
        make(Method::stateEndFrame, {bits(1.0f), bits(nan), bits(inf), bits(0.5f), bits(0.0f),
                                     bits(1.0f), bits(-FLT_MAX), 2, bits(100.0f)}),
        make(Method::stateEndUpdate, {}),
        make(Method::scrollLeft, {0}),
        make(Method::scrollRight, {0}),
        make(Method::scrollUp, {0}),
        make(Method::scrollDown, {0}),
        make(Method::teleport, {0, -1, INT32_MAX}),
        make(Method::teleport, {7, 0, 0}),  // invalid playerIndex
        make(Method::addLight, {1, 5, 5, 0, 6, bits(1.0f), bits(0.5f), bits(nan), INT32_MIN, 3}),
        make(Method::addLight, {1, 0, 0, 0, 1, 0, 0, 0, 0, 1}),  // duplicate light id
        make(Method::addRoomLight, {2, 0, 1, 0, 0, 0, 3, 3, 1}),
        make(Method::addTempLight, {3, 4, 4, 0, 5, bits(1.0f), bits(1.0f), bits(1.0f), INT32_MAX}),
        make(Method::setLightActive, {1, 0}),
        make(Method::setLightColor, {1, bits(inf), bits(-inf), bits(0.25f)}),
        make(Method::setRoomLightActive, {2, 0}),
        make(Method::updateTorch, {4, bits(5.5f), bits(5.5f), 0, bits(1.0f), 0, bits(8.0f),
                                   bits(0.8f), 1, bits(0.8f), INT32_MIN}),
        make(Method::removeTorch, {4}),
        make(Method::removeLight, {99}),  // unknown light id
        make(Method::removeRoomLight, {2}),
        make(Method::configure, {bits(0.002f)}),
        make(Method::DoLightingUpdateNew, {}, INT64_MIN),
        make(Method::DoLightingUpdateNew, {}, INT64_MAX),  // nothing to light: a run of one
        make(Method::WaitingForMain, {}),
        make(Method::stateBeginUpdate, {0, 0, 0, 2, 2}),
        make(Method::stateEndUpdate, {}),
        make(Method::stateEndUpdate, {}),  // missing stateBeginUpdate?
        make(Method::getSeen, {0, 1, 1, 0}),
        make(Method::getCanSee, {0, 1, 1, 0}),
        make(Method::getCouldSee, {0, 1, 1, 0}),
        make(Method::getDarkMulti, {0, 1, 1, 0}),
        make(Method::getTargetDarkMulti, {0, 1, 1, 0}),
        make(Method::getLightInfo, {0, 1, 1, 0, 1}),
        make(Method::getVertLight, {0, 1, 1, 0, 3}),
        make(Method::getSquareLighting, {0, 1, 1, 0, 43}),
        make(Method::getSquareLighting, {0, 1, 1, 0, 100}),
        make(Method::getSquareLighting, {0, 1, 1, 0, 5}),   // output array is too small
        make(Method::getSquareLighting, {0, 1, 1, 0, -1}),  // null array
        make(Method::getSquareLighting, {0, INT32_MIN, INT32_MAX, 0, 43}),  // outside: false
        make(Method::getDarkMulti, {3, 0, 0, 0}),                           // state is null
        make(Method::stateUpdateCounter, {0}),
        make(Method::stateUpdateCounter, {-1}),  // invalid playerIndex, -1
        make(Method::destroy, {}),
    };
    // Counts the script's calls per method. A method with a count of zero would leave its
    // recording path untested, so the test fails naming it.
    int methods[recording::METHOD_COUNT] = {};
    for (const RecordedCall& c : script) ++methods[int(c.method)];
    for (int m = 0; m < recording::METHOD_COUNT; ++m) {
        EXPECT_GT(methods[m], 0) << recording::METHODS[m].name << " is not in the script";
    }

    startRecording();
    const ExportTable exports = linkedExports();
    std::vector<uint32_t> results;
    std::vector<std::string> thrown;
    std::vector<uint32_t> squareHashes;
    for (const RecordedCall& c : script) {
        jintArray array = nullptr;
        // For getSquareLighting the fifth argument is the output array's length, and a negative
        // value means null is passed. So 43 gives a 43-element array and -1 gives none.
        if (c.method == Method::getSquareLighting && c.args[4] >= 0) {
            array = jni.newIntArray(size_t(c.args[4]), 7);
        }
        // The call goes through the linked export table with the main JNI environment, so it is
        // recorded just as the game's call would be. The live result is kept for comparison with
        // the recorded one.
        results.push_back(replay::callExport(exports, jni.env(), c, array));
        // A square hash exists only when an array was passed and the call answered nonzero.
        // Otherwise 0 is stored, and the check below treats 0 as "no hash".
        squareHashes.push_back(array != nullptr && results.back() != 0
                                   ? recording::squareLightingHash(jni.arrayData(array).data())
                                   : 0);
        // An empty string means the call threw nothing; this must match each record's threw flag.
        thrown.push_back(takeException());
    }
    recorder::stop();
    const uint64_t size = std::filesystem::file_size(path);
    // The recorder is stopped, so this call must leave the file size unchanged.
    api.getSeen(0, 0, 0, 0);  // after the recording: not written
    EXPECT_EQ(std::filesystem::file_size(path), size);

    const Recording r = read();
    EXPECT_EQ(r.version, recording::FORMAT_VERSION);
    EXPECT_EQ(r.headerValue("library"), "lumetra");
    EXPECT_FALSE(r.headerValue("version").empty());
    EXPECT_FALSE(r.headerValue("build").empty());
    // stop() ends the file cleanly: an end block with reason Stopped, nothing cut short, and only
    // the main thread seen.
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.endReason, recording::EndReason::Stopped);
    EXPECT_FALSE(r.cutShort);
    EXPECT_EQ(r.threads, 1);
    // Because the counts are equal, record i corresponds to script entry i. The fixed indices at
    // the end of this test depend on that.
    ASSERT_EQ(r.calls.size(), script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        const RecordedCall& want = script[i];
        const RecordedCall& got = r.calls[i];
        SCOPED_TRACE("call " + std::to_string(i) + " " + replay::describe(want));
        ASSERT_EQ(got.method, want.method);
        EXPECT_EQ(got.thread, 0u);
        if (i > 0) {
            // Sequence numbers only have to increase. They are not required to be consecutive.
            EXPECT_GT(got.seq, r.calls[i - 1].seq);
        }
        ASSERT_EQ(got.argCount, want.argCount);
        for (int k = 0; k < want.argCount; ++k) EXPECT_EQ(got.args[k], want.args[k]) << k;
        EXPECT_EQ(got.time, want.time);
        EXPECT_EQ(got.result, results[i]);
        EXPECT_EQ(got.threw, !thrown[i].empty());
        if (got.threw) {
            EXPECT_NE(got.thrown, recording::Thrown::Other);
            // The recorded message need only be found inside the live exception text, which may
            // carry more.
            EXPECT_NE(thrown[i].find(got.message), std::string::npos) << thrown[i];
        }
        EXPECT_EQ(got.hasSquareHash, squareHashes[i] != 0);
        EXPECT_EQ(got.squareHash, squareHashes[i]);
    }
    // Indices are script positions. Entry 16 is the first stateEndUpdate, 39 the end of the update
    // after WaitingForMain, and 40 the repeated stateEndUpdate.
    EXPECT_EQ(r.calls[16].handOver, HandOver::Started);
    EXPECT_EQ(r.calls[39].handOver, HandOver::Published);
    EXPECT_EQ(r.calls[40].handOver, HandOver::Waited);
    EXPECT_EQ(r.calls[35].finished, 1);  // lit player 0
    EXPECT_EQ(r.calls[36].finished, 0);
    // The INT64_MAX update lit nothing, yet it stays one record with a count of 1, because the
    // following WaitingForMain ends the run.
    EXPECT_EQ(r.calls[36].count, 1u);
    EXPECT_TRUE(r.calls[48].hasSquareHash);
    EXPECT_EQ(r.calls[50].message, "output array is too small");
    // Entry 55 is stateUpdateCounter(-1). It is recorded as an IllegalArgument throw with result
    // -1.
    EXPECT_EQ(r.calls[55].thrown, recording::Thrown::IllegalArgument);
    EXPECT_EQ(int32_t(r.calls[55].result), -1);
}

// Consecutive lighting updates that light nothing fold into one record. It keeps the first call's
// time and a count, and the run ends at the next different call.
TEST_F(RecorderTest, LightingUpdatesThatLightNothingInARowAreOneRecord) {
    startRecording();
    for (int k = 0; k < 5; ++k) api.DoLightingUpdateNew(1000 + k);
    api.WaitingForMain();
    api.DoLightingUpdateNew(2000);
    // Only two records are expected, so a run still open at stop() is not written.
    api.DoLightingUpdateNew(3000);  // a run still open when the recording stops
    recorder::stop();
    const Recording r = read();
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].method, Method::DoLightingUpdateNew);
    EXPECT_EQ(r.calls[0].count, 5u);
    EXPECT_EQ(r.calls[0].time, 1000);
    // If the first update had seq s, the five take s..s+4, WaitingForMain gets s+5, and seqEnd is
    // s+4.
    EXPECT_EQ(r.calls[0].seqEnd, r.calls[1].seq - 1);
    EXPECT_EQ(r.calls[1].method, Method::WaitingForMain);
}

TEST_F(RecorderTest, AReplayOfATwoThreadSessionGivesTheLiveAnswers) {
    startRecording();
    // The lighting thread gets its own TestJni and Api, so the recording sees a second thread. It
    // feeds DoLightingUpdateNew times 16,000,000 apart, starting above 1,000,000,000.
    TestJni lightingJni;
    Api lightingApi(lightingJni);
    std::atomic<bool> running{true};
    std::thread lighting([&] {
        int64_t time = 1'000'000'000;
        while (running.load()) {
            lightingApi.DoLightingUpdateNew(time += 16'000'000);
            std::this_thread::yield();
        }
    });

    // Every main-thread answer is folded into `live` in call order, the same way the recording's
    // answerHash folds recorded answers. Equal hashes mean every answer was recorded as returned.
    recording::AnswerHash live;
    jintArray out = jni.newIntArray(43);
    auto query = [&](Method m, uint32_t answer, bool square) {
        // Results whose type letter is 'z', the JNI boolean, are reduced to 0 or 1 before hashing.
        const bool isBool = recording::info(m).result == 'z';
        const uint32_t value = isBool ? uint32_t(answer != 0) : answer;
        const bool hasSquare = square && answer != 0;
        live.answered(m, value, hasSquare,
                      hasSquare ? recording::squareLightingHash(jni.arrayData(out).data()) : 0);
    };
    // Counter reads are recorded calls with answers, so they go into the live hash as well.
    auto counter = [&](int32_t p) {
        const int32_t n = api.stateUpdateCounter(p);
        query(Method::stateUpdateCounter, uint32_t(n), false);
        return n;
    };
    // Lights change at frames 5, 9 and 12, so the lit answers differ over the session and a replay
    // that lit the wrong frame would hash differently.
    api.addLight(1, 12, 12, 0, 6, 1.0f, 0.6f, 0.3f, 0, true);
    api.addRoomLight(2, 1, 1, 10, 10, 0, 4, 4, true);
    for (int frame = 0; frame < 16; ++frame) {
        if (frame == 5) api.setLightActive(1, false);
        if (frame == 9) api.addLight(3, 17, 14, 0, 4, 0.3f, 0.3f, 1.0f, 0, true);
        if (frame == 12) api.setRoomLightActive(2, false);
        for (int p = 0; p < 2; ++p) {
            const int32_t before = counter(p);
            api.stateBeginUpdate(p, 0, 0, widthChunks, heightChunks);
            if (frame == 0) {
                for (int32_t cy = 0; cy < 3; ++cy) {
                    for (int32_t cx = 0; cx < 3; ++cx)
                        describeOpenChunk(cx, cy, 0, 1, cx == 1 && cy == 1 ? 1 : -1);
                }
            }
            api.playerSet(11.5f + float(frame) * 0.5f, 12.5f + float(p), 0.0f, 1.0f, 0.0f, false,
                          false, false, false, 0.5f, 4.0f, -0.3f);
            api.stateEndFrame(0.6f, 0.6f, 0.7f, 0.8f, 0.0f, 1.0f, 0.0f, false,
                              frame == 5 || frame == 12 ? 100.0f : 0.0f);
            api.stateEndUpdate();
            // Frame 0 only describes the map. The loop moves to the next player without waiting or
            // querying.
            if (frame == 0) continue;
            // Wait for this player's publication, as the demo does.
            for (int spin = 0; counter(p) == before; ++spin) {
                ASSERT_LT(spin, 2'000'000) << "no publication";
                if (!api.WaitingForMain()) {
                    std::this_thread::yield();
                    continue;
                }
                api.stateBeginUpdate(p, 0, 0, widthChunks, heightChunks);
                api.stateEndUpdate();
            }
            // Columns x = 9, 12, 15 and 18 give four squares per query kind per player per frame.
            for (int32_t x = 9; x < 19; x += 3) {
                query(Method::getSquareLighting, api.getSquareLighting(p, x, 12, 0, out), true);
                query(Method::getDarkMulti, recording::floatBits(api.getDarkMulti(p, x, 13, 0)),
                      false);
                query(Method::getCanSee, api.getCanSee(p, x, 14, 0), false);
            }
        }
    }
    // The lighting thread is joined before destroy and stop(), so none of its calls overlap the
    // teardown.
    running.store(false);
    lighting.join();
    api.destroy();
    recorder::stop();
    EXPECT_EQ(takeException(), "");

    const Recording r = read();
    EXPECT_EQ(r.threads, 2);
    int lightingRecords = 0;
    for (const RecordedCall& c : r.calls) {
        // Counts only lighting records that lit a player. Frames 1 to 15 each wait for a
        // publication, which gives the lower bound of 15.
        if (c.method == Method::DoLightingUpdateNew && c.finished != 0) ++lightingRecords;
    }
    EXPECT_GE(lightingRecords, 15);
    EXPECT_EQ(r.answerHash(), live.value()) << "the recorded answers are the live ones";

    // The replay runs in this process on the main JNI after reset. Each note it reports becomes a
    // test failure.
    reset();
    const replay::ReplayResult result = replay::replayRecording(r, linkedExports(), jni);
    for (const std::string& note : result.notes) ADD_FAILURE() << note;
    EXPECT_TRUE(result.reproduced());
    EXPECT_EQ(result.answerHash, live.value());
    EXPECT_GT(result.queries, 0);
    EXPECT_GE(result.lightingUpdates, lightingRecords);
}

/// One update of `player`: a player at (x, 15.5) and a frame.
void frameOf(Api& api, int32_t player, float x) {
    api.stateBeginUpdate(player, 0, 0, 3, 3);
    api.playerSet(x, 15.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.5f, 4.0f, -0.3f);
    api.stateEndFrame(0.6f, 0.6f, 0.7f, 0.8f, 0.0f, 1.0f, 0.0f, false, 0.0f);
    api.stateEndUpdate();
}

// The engine's update reads the players' flags one after the other: here it read player 0's
// (results waiting: skipped), then the main thread published player 0 and ran player 1's
// update, which found no results (the update was lighting player 1). Recorded on one thread in
// the order a replay can follow, then given the sequence numbers of that two-thread order.
TEST_F(RecorderTest, AReplayMovesAnUpdateToFollowALightingUpdateThatReadFlagsAroundAHandOver) {
    startRecording();
    // Both players get chunk row 1 and a first frame before the first lighting update, so that
    // update finds both Ready.
    api.addLight(1, 14, 14, 0, 6, 1.0f, 0.6f, 0.3f, 0, true);
    for (int32_t p = 0; p < 2; ++p) {
        api.stateBeginUpdate(p, 0, 0, 3, 3);
        for (int32_t cx = 0; cx < 3; ++cx) describeOpenChunk(cx, 1);
        api.stateEndUpdate();
        frameOf(api, p, 12.5f + float(p));
    }
    api.DoLightingUpdateNew(1'000'000'000);  // both Ready
    frameOf(api, 1, 14.5f);                  // X: publishes player 1, which waits for a pass
    frameOf(api, 1, 15.5f);                  // Y: finds no results
    api.DoLightingUpdateNew(1'016'000'000);  // L: lights player 1 only
    frameOf(api, 0, 13.5f);                  // Z: publishes player 0
    api.DoLightingUpdateNew(1'032'000'000);
    for (int32_t p = 0; p < 2; ++p) {
        frameOf(api, p, 16.5f);  // publishes
        api.getSquareLighting(p, 14, 15, 0, jni.newIntArray(43));
        api.getDarkMulti(p, 17, 15, 0);
    }
    api.destroy();
    recorder::stop();
    Recording r = read();
    ASSERT_FALSE(r.calls.empty());

    // The two-thread order: L read its flags before Z and ended after Y.
    std::vector<size_t> updates;  // indices of the stateBeginUpdate of X, Y, Z
    // `lighting` ends at the second DoLightingUpdateNew (L). `updates` collects the
    // stateBeginUpdate records seen while only the first lighting update has passed: X, then Y.
    size_t lighting = 0;
    int lightings = 0;
    for (size_t i = 0; i < r.calls.size(); ++i) {
        if (r.calls[i].method == Method::DoLightingUpdateNew && ++lightings == 2) lighting = i;
        if (r.calls[i].method == Method::stateBeginUpdate && i > 0 && lightings == 1 &&
            r.calls[i - 1].method != Method::chunkEndUpdate) {
            updates.push_back(i);
        }
    }
    ASSERT_GE(updates.size(), 2u);
    // Recorded single-threaded, Z's stateBeginUpdate comes right after L.
    const size_t x = updates[0], y = updates[1], z = lighting + 1;
    // The first test's finished value of 1 meant player 0, so 2 here means player 1.
    ASSERT_EQ(r.calls[lighting].finished, 2) << "L lit player 1";
    ASSERT_EQ(r.calls[z].args[0], 0);
    // Each update is four records, so y + 3 and z + 3 are the stateEndUpdate of Y and Z.
    ASSERT_EQ(r.calls[y + 3].handOver, HandOver::Waited);
    ASSERT_EQ(r.calls[z + 3].handOver, HandOver::Published);
    std::vector<size_t> order;  // X, L, Z, Y, then the rest
    // Everything before Y, which includes X, then L, Z's four records, Y's four records and the
    // rest. The size check guards against a slice being dropped or repeated.
    for (size_t i = 0; i < y; ++i) order.push_back(i);
    order.push_back(lighting);
    for (size_t i = z; i < z + 4; ++i) order.push_back(i);
    for (size_t i = y; i < y + 4; ++i) order.push_back(i);
    for (size_t i = z + 4; i < r.calls.size(); ++i) order.push_back(i);
    ASSERT_EQ(order.size(), r.calls.size());
    (void)x;
    std::vector<RecordedCall> moved;
    for (size_t i : order) {
        moved.push_back(r.calls[i]);
        // New sequence numbers go 2, 4, 6 and so on, leaving odd numbers free for a seqEnd that
        // falls between two records.
        moved.back().seq = moved.size() * 2;
    }
    for (RecordedCall& c : moved) {
        // Position y now holds L. Z fills y+1..y+4 and Y fills y+5..y+8, so L ends one past Y's
        // stateEndUpdate. For example, with y = 20, L has seq 42 and Y ends at seq 58, giving a
        // seqEnd of 59. Every other lighting update ends before the next record.
        if (&c - moved.data() == std::ptrdiff_t(y))
            c.seqEnd = moved[y + 8].seq + 1;  // L
        else if (c.method == Method::DoLightingUpdateNew)
            c.seqEnd = c.seq + 1;
    }
    r.calls = moved;

    reset();
    const replay::ReplayResult result = replay::replayRecording(r, linkedExports(), jni);
    for (const std::string& note : result.notes) ADD_FAILURE() << note;
    EXPECT_TRUE(result.reproduced());
    // To reproduce the recorded answers, the replay has to move exactly one update, Y, to after L.
    EXPECT_EQ(result.updatesMoved, 1);
    EXPECT_EQ(result.answerHash, r.answerHash());
}

TEST_F(RecorderTest, AFileCutInABlockReadsAsFarAsItsWholeBlocks) {
    startRecording();
    updatePlayer(0, 15.5f, 15.5f, 0.0f);
    // flush() closes a first block holding the update's four calls. The two getSeen calls and the
    // end block go into what stop() writes after it.
    recorder::flush();  // one whole block
    api.getSeen(0, 15, 15, 0);
    api.getSeen(0, 16, 15, 0);
    recorder::stop();
    const uintmax_t size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, size - 4);  // the end block and the last record's tail
    // The reader keeps only whole blocks. The damaged last block is dropped, including its intact
    // first record, so the file reads as not ended and cut short.
    const Recording r = read();
    EXPECT_FALSE(r.ended);
    EXPECT_TRUE(r.cutShort);
    ASSERT_EQ(r.calls.size(), 4u);  // the update's four calls
    EXPECT_EQ(r.calls.back().method, Method::stateEndUpdate);
    EXPECT_EQ(r.calls.back().handOver, HandOver::Started);
}

// The same answers hash alike in lumetra-replay (ReplayTest.theAnswersHashAsTheLibraryDefinesIt).
TEST(AnswerHashTest, AKnownSequenceOfAnswersHashesToItsKnownValue) {
    // A fixed mix of a boolean answer, a float answer as bits, a throw and a square-lighting
    // answer. The expected constants change if the hash, or the order in which its inputs are
    // folded, changes.
    recording::AnswerHash hash;
    hash.answered(Method::getSeen, 1, false, 0);
    hash.answered(Method::getDarkMulti, recording::floatBits(0.5f), false, 0);
    hash.threw(Method::getDarkMulti, recording::Thrown::IllegalState);
    // Only the first 19 entries are given; the rest of the array starts at zero.
    int32_t out[43] = {6, 0x102030, 70000, 69999, 1,  2,  3, 4, 5,         6,
                       7, 8,        1,     9,     10, 11, 0, 5, 0x01FFFFFF};
    out[42] = 12345;  // after the answer: not hashed
    EXPECT_EQ(recording::squareLightingHash(out), 0x25d4f2bau);
    hash.answered(Method::getSquareLighting, 1, true, recording::squareLightingHash(out));
    EXPECT_EQ(hash.value(), 0x27d0a28f0abcedd9ull);  // as docs/recording.md defines it
}

TEST_F(RecorderTest, TheSizeLimitStopsTheRecordingWithALineAndTheGameGoesOn) {
    // A 4096-byte limit, with stderr captured to check the line the recorder prints.
    startRecording(4096);
    ::testing::internal::CaptureStderr();
    updatePlayer(0, 15.5f, 15.5f, 0.0f);
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    for (int32_t cx = 0; cx < 3; ++cx) describeOpenChunk(cx, 1);
    api.stateEndUpdate();
    api.destroy();  // writes what was recorded: past the limit
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder::status(), recorder::Status::SizeLimit);
    EXPECT_NE(said.find("size limit"), std::string::npos) << said;
    // The file stays within the limit but ends within 64 bytes of it. The recorder writes whole
    // records up to the limit and then an end block with reason SizeLimit, which is still read
    // back as ended.
    EXPECT_LE(std::filesystem::file_size(path), 4096u);
    const Recording r = read();
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.endReason, recording::EndReason::SizeLimit);
    // The whole records that fit the limit: the calls from the first on, in order.
    ASSERT_GT(r.calls.size(), 100u);
    EXPECT_EQ(r.calls[0].method, Method::stateBeginUpdate);
    EXPECT_EQ(r.calls[1].method, Method::playerSet);
    // Index 4 follows updatePlayer's four calls, and describeOpenChunk's records begin at index 5.
    EXPECT_EQ(r.calls[4].method, Method::stateBeginUpdate);
    EXPECT_EQ(r.calls[5].method, Method::chunkBeginUpdate);
    EXPECT_GT(std::filesystem::file_size(path), 4096u - 64u);

    // After the recording stops, the engine still takes updates, lights, publishes and answers
    // with no exception pending.
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    describeOpenChunk(1, 1);
    api.playerSet(15.5f, 15.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f);
    api.stateEndUpdate();
    EXPECT_TRUE(lightAndPublish(0, 1000));
    EXPECT_TRUE(api.getSeen(0, 15, 15, 0));
    EXPECT_EQ(takeException(), "");
    // The byte count still equals the file size, so nothing was written after the limit stopped
    // the recorder.
    EXPECT_EQ(recorder::bytesWritten(), std::filesystem::file_size(path));
}

#if defined(__linux__)
TEST_F(RecorderTest, AWriteErrorStopsTheRecordingWithALineAndTheGameGoesOn) {
    // The file may not grow past 8 KB: the writes after that fail (EFBIG).
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 8192;
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    startRecording();
    // The limit is set only after start, so opening the file and writing its header happen without
    // it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    updatePlayer(0, 15.5f, 15.5f, 0.0f);
    recorder::flush();  // a first block, below the limit
    ::testing::internal::CaptureStderr();
    api.stateBeginUpdate(0, 0, 0, widthChunks, heightChunks);
    // Six chunks take the file past 8192 bytes, so the next flush fails.
    for (int32_t cx = 0; cx < 3; ++cx) describeOpenChunk(cx, 1, 0);
    for (int32_t cx = 0; cx < 3; ++cx) describeOpenChunk(cx, 2, 0);
    api.stateEndUpdate();
    recorder::flush();
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The old limit and handler are restored before the checks, so a failing check leaves no limit
    // on later writes in the process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(recorder::status(), recorder::Status::WriteError);
    EXPECT_NE(said.find("writing failed"), std::string::npos) << said;
    // The recorder turns its enabled flag off after the error, so the calls below go to the engine
    // unrecorded and still succeed.
    EXPECT_FALSE(recorder::enabled.load());
    EXPECT_TRUE(lightAndPublish(0, 1000));
    EXPECT_TRUE(lightAndPublish(0, 2000));
    EXPECT_TRUE(api.getSeen(0, 15, 15, 0));
    EXPECT_EQ(takeException(), "");
    // No end block was written, but the first flushed block still holds the first update's calls.
    const Recording r = read();  // what was written before the error reads back
    EXPECT_FALSE(r.ended);
    EXPECT_TRUE(r.cutShort);
    ASSERT_GE(r.calls.size(), 4u);
    EXPECT_EQ(r.calls[0].method, Method::stateBeginUpdate);
}
#endif

}  // namespace
}  // namespace lumetra::test
