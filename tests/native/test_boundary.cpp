// The native boundary: every check of the 43 exports in its order (player index, then the
// cursors or the slot, then the arguments), the exact exception class and message, the value
// returned with the pending exception, and that a refused call changes nothing. Also the
// boundary's own soundness rules: a failed class lookup, boolean bytes other than 1, memory
// exhaustion and extreme coordinates.
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>
#include <functional>

#include "foundation_helpers.h"

namespace lumetra::test {
namespace {

class BoundaryTest : public FoundationTest {
protected:
    /// Runs `call`, which must throw exactly `expected` and change nothing.
    void expectRefused(const std::function<void()>& call, const std::string& expected) {
        jni.clearException();
        const EngineSnapshot before = takeSnapshot();
        call();
        EXPECT_EQ(takeException(), expected);
        EXPECT_TRUE(takeSnapshot() == before) << "a refused call changed the engine";
    }
    /// Runs `call`, which must throw nothing and change nothing.
    void expectQuiet(const std::function<void()>& call) { expectRefused(call, ""); }

    /// A world to refuse calls against: player 0 started, lit and published with one chunk,
    /// a registered light 7 and room light 8; every other slot empty; no update open.
    void buildWorld() {
        api.addLight(7, 5, 5, 0, 4, 1.0f, 1.0f, 1.0f, 0, true);
        api.addRoomLight(8, 1, 1, 0, 0, 0, 3, 3, true);
        begin(0);
        describeTinyChunk(0, 0);
        setPlayerAt(0.5f, 0.5f, 0.0f);
        api.stateEndUpdate();
        lightAndHandOver(0);
        ASSERT_EQ(takeException(), "");
    }

    /// Hides the open update for the duration of one call, to show that a check on
    /// `currentState` comes before the checks on the other cursors.
    void withoutCurrentState(const std::function<void()>& call) {
        PlayerState* saved = context().currentState;
        context().currentState = nullptr;
        call();
        context().currentState = saved;
    }
};

const jint kBadIndices[] = {-1, 4, 5, INT_MIN, INT_MAX};

TEST_F(BoundaryTest, BadPlayerIndexIsRefusedFirstByEveryMethodThatTakesOne) {
    buildWorld();
    jintArray shortArray = jni.newIntArray(1);
    for (jint bad : kBadIndices) {
        SCOPED_TRACE(bad);
        expectRefused([&] { api.stateBeginUpdate(bad, 0, 0, 0, 0); }, kInvalidIndex);
        expectRefused([&] { EXPECT_EQ(api.stateUpdateCounter(bad), -1); }, kInvalidIndex);
        expectRefused([&] { api.scrollLeft(bad); }, kInvalidIndex);
        expectRefused([&] { api.scrollRight(bad); }, kInvalidIndex);
        expectRefused([&] { api.scrollUp(bad); }, kInvalidIndex);
        expectRefused([&] { api.scrollDown(bad); }, kInvalidIndex);
        expectRefused([&] { api.teleport(bad, 1, 1); }, kInvalidIndex);
        expectRefused([&] { EXPECT_FALSE(api.getSeen(bad, 0, 0, 0)); }, kInvalidIndex);
        expectRefused([&] { EXPECT_FALSE(api.getCanSee(bad, 0, 0, 0)); }, kInvalidIndex);
        expectRefused([&] { EXPECT_FALSE(api.getCouldSee(bad, 0, 0, 0)); }, kInvalidIndex);
        expectRefused([&] { EXPECT_EQ(api.getDarkMulti(bad, 0, 0, 0), 0.0f); }, kInvalidIndex);
        expectRefused([&] { EXPECT_EQ(api.getTargetDarkMulti(bad, 0, 0, 0), 0.0f); },
                      kInvalidIndex);
        expectRefused([&] { EXPECT_EQ(api.getLightInfo(bad, 0, 0, 0, 0), 0.0f); }, kInvalidIndex);
        expectRefused([&] { EXPECT_EQ(api.getVertLight(bad, 0, 0, 0, 0), 0); }, kInvalidIndex);
        // The index comes before the array checks: a short or null array is not reported.
        expectRefused([&] { EXPECT_FALSE(api.getSquareLighting(bad, 0, 0, 0, shortArray)); },
                      kInvalidIndex);
        expectRefused([&] { EXPECT_FALSE(api.getSquareLighting(bad, 0, 0, 0, nullptr)); },
                      kInvalidIndex);
    }
}

TEST_F(BoundaryTest, StateBeginUpdateChecksIndexThenOpenUpdateThenSize) {
    buildWorld();
    begin(0);
    PlayerState* open = context().currentState;
    // The index test comes first, even while an update is open.
    expectRefused([&] { api.stateBeginUpdate(4, 0, 0, 3, 3); }, kInvalidIndex);
    expectRefused([&] { api.stateBeginUpdate(-1, 0, 0, 0, 0); }, kInvalidIndex);
    // Then the open update, before the size.
    expectRefused([&] { api.stateBeginUpdate(1, 0, 0, 3, 3); }, kMissingStateEnd);
    expectRefused([&] { api.stateBeginUpdate(0, 0, 0, 3, 3); }, kMissingStateEnd);
    expectRefused([&] { api.stateBeginUpdate(2, 0, 0, 0, 0); }, kMissingStateEnd);
    EXPECT_EQ(context().currentState, open) << "the first update stays open";
    api.stateEndUpdate();
    expectNothingThrown();
}

TEST_F(BoundaryTest, StateBeginUpdateRefusesWindowsOfNoChunksOrMoreThan655) {
    buildWorld();
    const jint badSizes[][2] = {{0, 1},
                                {1, 0},
                                {-1, -1},
                                {-3, 5},
                                {656, 1},
                                {1, 656},
                                {41, 16},
                                {26, 26},
                                {INT_MAX, 1},
                                {INT_MAX, INT_MAX},
                                {INT_MIN, INT_MIN},
                                {65536, 65536}};
    for (const auto& size : badSizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        // For an empty slot nothing is created, for an existing state nothing is re-created.
        expectRefused([&] { api.stateBeginUpdate(1, 0, 0, size[0], size[1]); }, kInvalidMapSize);
        expectRefused([&] { api.stateBeginUpdate(0, 0, 0, size[0], size[1]); }, kInvalidMapSize);
    }
    EXPECT_EQ(stateOf(1), nullptr);
    EXPECT_EQ(stateOf(0)->chunkMap.widthChunks, widthChunks);
    EXPECT_EQ(context().currentState, nullptr);
}

TEST_F(BoundaryTest, StateBeginUpdateAcceptsTheLargestWindows) {
    const jint goodSizes[][2] = {{655, 1}, {1, 655}, {5, 131}, {1, 1}};
    for (const auto& size : goodSizes) {
        api.stateBeginUpdate(1, 0, 0, size[0], size[1]);
        expectNothingThrown();
        ASSERT_NE(stateOf(1), nullptr);
        EXPECT_EQ(stateOf(1)->chunkMap.widthSquares, size[0] * 10);
        EXPECT_EQ(stateOf(1)->chunkMap.heightSquares, size[1] * 10);
        api.stateEndUpdate();
        api.destroy();
    }
}

TEST_F(BoundaryTest, MethodsThatNeedAnOpenUpdateRefuseWithoutOne) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "no state at all" : "a state exists, no update open");
        if (round == 1) buildWorld();
        expectRefused([&] { api.stateEndUpdate(); }, kMissingStateBegin);
        expectRefused([&] { api.stateEndFrame(1, 1, 1, 1, 1, 1, 1, true, 99.0f); },
                      kMissingStateBegin);
        expectRefused([&] { setPlayerAt(1.0f, 1.0f, 0.0f); }, kMissingStateBegin);
        expectRefused([&] { api.chunkBeginUpdate(0, 0); }, kMissingStateBegin);
        expectRefused([&] { EXPECT_FALSE(api.chunkLightingDone(0, 0)); }, kMissingStateBegin);
    }
}

TEST_F(BoundaryTest, ChunkBeginUpdateChecksTheUpdateBeforeTheOpenChunk) {
    buildWorld();
    begin(0);
    api.chunkBeginUpdate(1, 1);
    expectRefused([&] { api.chunkBeginUpdate(2, 2); }, kMissingChunkEnd);
    expectRefused([&] { api.chunkBeginUpdate(1, 1); }, kMissingChunkEnd);
    expectRefused([&] { withoutCurrentState([&] { api.chunkBeginUpdate(2, 2); }); },
                  kMissingStateBegin);
    api.chunkEndUpdate();
    api.stateEndUpdate();
    expectNothingThrown();
}

TEST_F(BoundaryTest, ChunkEndUpdateNeedsAnOpenChunk) {
    expectRefused([&] { api.chunkEndUpdate(); }, kMissingChunkBegin);
    buildWorld();
    begin(0);
    expectRefused([&] { api.chunkEndUpdate(); }, kMissingChunkBegin);
    api.chunkBeginUpdate(0, 0);
    api.chunkEndUpdate();
    expectRefused([&] { api.chunkEndUpdate(); }, kMissingChunkBegin);
    api.stateEndUpdate();
}

TEST_F(BoundaryTest, SquareBeginUpdateChecksChunkThenSquareThenCoordinates) {
    buildWorld();
    begin(0);
    api.chunkBeginUpdate(1, 1);
    api.squareBeginUpdate(3, 3, 0);
    // chunkEndUpdate leaves the square open: the chunk test still comes first.
    api.chunkEndUpdate();
    ASSERT_NE(context().currentSquare, nullptr);
    expectRefused([&] { api.squareBeginUpdate(10, 0, 0); }, kMissingChunkBegin);
    expectRefused([&] { api.squareBeginUpdate(1, 1, 1); }, kMissingChunkBegin);
    api.chunkBeginUpdate(1, 1);
    expectRefused([&] { api.squareBeginUpdate(10, 0, 0); }, kMissingSquareEnd);
    expectRefused([&] { api.squareBeginUpdate(3, 3, 0); }, kMissingSquareEnd);
    api.squareEndUpdate();
    const jint badCoordinates[][3] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 8},       {-1, 0, 0},
                                      {0, -1, 0}, {0, 0, -1}, {INT_MIN, 0, 0}, {0, 0, INT_MAX}};
    for (const auto& c : badCoordinates) {
        SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                     std::to_string(c[2]));
        expectRefused([&] { api.squareBeginUpdate(c[0], c[1], c[2]); }, kInvalidXyz);
        EXPECT_EQ(context().currentSquare, nullptr) << "no square is left open";
        EXPECT_EQ(context().currentChunk->maxLevel, 0);
    }
    api.squareBeginUpdate(9, 9, 7);  // the far corner is inside
    expectNothingThrown();
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(BoundaryTest, SquareSetNullChecksTheChunkThenTheCoordinates) {
    buildWorld();
    expectRefused([&] { api.squareSetNull(0, 0, 0); }, kMissingChunkBegin);
    begin(0);
    expectRefused([&] { api.squareSetNull(0, 0, 0); }, kMissingChunkBegin);
    expectRefused([&] { api.squareSetNull(10, 0, 0); }, kMissingChunkBegin);
    api.chunkBeginUpdate(0, 0);
    describeSquare(4, 4, 2);
    const jint badCoordinates[][3] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 8}, {-1, 0, 0}, {0, 0, -1}};
    for (const auto& c : badCoordinates) {
        expectRefused([&] { api.squareSetNull(c[0], c[1], c[2]); }, kInvalidXyz);
    }
    // squareSetNull does not consult the open square: with one open it still works.
    api.squareBeginUpdate(1, 1, 0);
    api.squareSetNull(4, 4, 2);
    expectNothingThrown();
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(BoundaryTest, SquareMethodsNeedAnOpenSquare) {
    const std::function<void()> calls[] = {
        [&] { api.squareSet(true, true, true, true, true, 1, 2, 3); },
        [&] { api.squareAddCurtain(0x10, true); },
        [&] { api.squareAddDoor(true, true, true); },
        [&] { api.squareAddThumpable(true, true, true, true); },
        [&] { api.squareAddWindow(true, true, true); },
        [&] { api.squareEndUpdate(); },
    };
    for (const auto& call : calls) expectRefused(call, kMissingSquareBegin);
    buildWorld();
    begin(0);
    for (const auto& call : calls) expectRefused(call, kMissingSquareBegin);
    api.chunkBeginUpdate(0, 0);
    describeSquare(2, 2, 0);  // opened and closed again
    Square* closed = squareOf(*context().currentChunk, 2, 2, 0);
    for (const auto& call : calls) expectRefused(call, kMissingSquareBegin);
    EXPECT_TRUE(closed->objects.empty());
    EXPECT_EQ(closed->roomId, -1);
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(BoundaryTest, TeleportNeedsAStateWhileScrollsIgnoreAnEmptySlot) {
    buildWorld();
    for (jint empty : {1, 2, 3}) {
        expectRefused([&] { api.teleport(empty, 5, 5); }, kStateIsNull);
        expectQuiet([&] { api.scrollLeft(empty); });
        expectQuiet([&] { api.scrollRight(empty); });
        expectQuiet([&] { api.scrollUp(empty); });
        expectQuiet([&] { api.scrollDown(empty); });
    }
    // For an existing state both work outside an update, without an exception.
    api.scrollUp(0);
    api.teleport(0, 4, 4);
    expectNothingThrown();
    EXPECT_EQ(typesOf(stateOf(0)->recording), (std::vector<CommandType>{ScrollUp, Teleport}));
}

TEST_F(BoundaryTest, StateUpdateCounterOfAnEmptySlotIsMinusOneWithoutException) {
    buildWorld();
    for (jint empty : {1, 2, 3}) expectQuiet([&] { EXPECT_EQ(api.stateUpdateCounter(empty), -1); });
    expectQuiet([&] { EXPECT_EQ(api.stateUpdateCounter(0), 1); });
}

TEST_F(BoundaryTest, BooleanQueriesAnswerFalseForAnEmptySlotOrAPlaceOutsideTheResults) {
    buildWorld();
    jintArray shortArray = jni.newIntArray(3, 77);
    expectQuiet([&] { EXPECT_FALSE(api.getSeen(2, 0, 0, 0)); });
    expectQuiet([&] { EXPECT_FALSE(api.getCanSee(2, 0, 0, 0)); });
    expectQuiet([&] { EXPECT_FALSE(api.getCouldSee(2, 0, 0, 0)); });
    expectQuiet([&] { EXPECT_FALSE(api.getSquareLighting(2, 0, 0, 0, shortArray)); });
    expectQuiet([&] { EXPECT_FALSE(api.getSquareLighting(2, 0, 0, 0, nullptr)); });
    const jint outside[][3] = {{-1, 0, 0},
                               {0, -1, 0},
                               {30, 0, 0},
                               {0, 30, 0},
                               {0, 0, 8},
                               {0, 0, -1},
                               {INT_MIN, INT_MAX, 0},
                               {0, 0, INT_MIN}};
    for (const auto& p : outside) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                     std::to_string(p[2]));
        expectQuiet([&] { EXPECT_FALSE(api.getSeen(0, p[0], p[1], p[2])); });
        expectQuiet([&] { EXPECT_FALSE(api.getCanSee(0, p[0], p[1], p[2])); });
        expectQuiet([&] { EXPECT_FALSE(api.getCouldSee(0, p[0], p[1], p[2])); });
        // Outside the results the array is neither checked nor touched.
        expectQuiet([&] { EXPECT_FALSE(api.getSquareLighting(0, p[0], p[1], p[2], shortArray)); });
        EXPECT_EQ(jni.arrayData(shortArray), (std::vector<jint>{77, 77, 77}));
    }
    EXPECT_EQ(jni.getElementsCalls, 0);
}

TEST_F(BoundaryTest, NumericQueriesThrowForAnEmptySlotAndAnswerZeroOutsideTheResults) {
    buildWorld();
    expectRefused([&] { EXPECT_EQ(api.getDarkMulti(2, 0, 0, 0), 0.0f); }, kStateIsNull);
    expectRefused([&] { EXPECT_EQ(api.getTargetDarkMulti(2, 0, 0, 0), 0.0f); }, kStateIsNull);
    expectRefused([&] { EXPECT_EQ(api.getLightInfo(2, 0, 0, 0, 1), 0.0f); }, kStateIsNull);
    expectRefused([&] { EXPECT_EQ(api.getVertLight(2, 0, 0, 0, 0), 0); }, kStateIsNull);
    // A bad corner is not a reason to skip the slot check.
    expectRefused([&] { EXPECT_EQ(api.getVertLight(2, 0, 0, 0, 8), 0); }, kStateIsNull);
    const jint outside[][3] = {{-1, 0, 0}, {30, 0, 0}, {0, 30, 0}, {0, 0, 8}, {0, 0, -1}};
    for (const auto& p : outside) {
        expectQuiet([&] { EXPECT_EQ(api.getDarkMulti(0, p[0], p[1], p[2]), 0.0f); });
        expectQuiet([&] { EXPECT_EQ(api.getTargetDarkMulti(0, p[0], p[1], p[2]), 0.0f); });
        expectQuiet([&] { EXPECT_EQ(api.getLightInfo(0, p[0], p[1], p[2], 2), 0.0f); });
        expectQuiet([&] { EXPECT_EQ(api.getVertLight(0, p[0], p[1], p[2], 0), 0); });
    }
    for (jint corner : {8, -1, INT_MIN, INT_MAX}) {
        expectQuiet([&] { EXPECT_EQ(api.getVertLight(0, 0, 0, 0, corner), 0); });
    }
}

TEST_F(BoundaryTest, GetSquareLightingChecksTheArrayLastAndReleasesItWithModeZero) {
    buildWorld();
    jintArray tooShort = jni.newIntArray(42, 5);
    expectRefused([&] { EXPECT_FALSE(api.getSquareLighting(0, 0, 0, 0, tooShort)); },
                  kArrayTooSmall);
    EXPECT_EQ(jni.arrayData(tooShort), std::vector<jint>(42, 5));
    expectRefused([&] { EXPECT_FALSE(api.getSquareLighting(0, 0, 0, 0, nullptr)); },
                  kArrayTooSmall);
    EXPECT_EQ(jni.getElementsCalls, 0);

    jintArray exact = jni.newIntArray(43, -9);
    jni.failGetElements = true;
    expectQuiet([&] { EXPECT_FALSE(api.getSquareLighting(0, 0, 0, 0, exact)); });
    EXPECT_EQ(jni.releaseCalls, 0) << "elements that were never obtained are not released";

    expectQuiet([&] { EXPECT_TRUE(api.getSquareLighting(0, 0, 0, 0, exact)); });
    EXPECT_EQ(jni.releaseCalls, 1);
    EXPECT_EQ(jni.lastReleaseMode, 0);
}

TEST_F(BoundaryTest, RegistryMethodsNeedNoUpdateAndFailOnlyOnIds) {
    buildWorld();
    Light* light = findLight(context().registry, 7);
    ASSERT_NE(light, nullptr);
    expectRefused([&] { api.addLight(7, 50, 50, 3, 9, 0.1f, 0.2f, 0.3f, 0, false); },
                  kDuplicateLight);
    EXPECT_EQ(light->x, 5);
    EXPECT_EQ(light->radius, 4);
    EXPECT_TRUE(light->active);
    EXPECT_EQ(light->r.load(), 1.0f);
    expectRefused([&] { api.removeLight(70); }, kUnknownLight);
    expectRefused([&] { api.setLightActive(70, false); }, kUnknownLight);
    expectRefused([&] { api.setLightColor(70, 0.5f, 0.5f, 0.5f); }, kUnknownLight);
    // A room-light id is not a light id, and the other way round.
    expectRefused([&] { api.removeLight(8); }, kUnknownLight);
    expectRefused([&] { api.removeRoomLight(7); }, kUnknownRoomLight);
    RoomLight* room = findRoomLight(context().registry, 8);
    ASSERT_NE(room, nullptr);
    expectRefused([&] { api.addRoomLight(8, 2, 2, 9, 9, 1, 1, 1, false); }, kDuplicateRoomLight);
    EXPECT_EQ(room->buildingId, 1);
    EXPECT_EQ(room->width, 3);
    EXPECT_TRUE(room->active);
    expectRefused([&] { api.removeRoomLight(80); }, kUnknownRoomLight);
    expectRefused([&] { api.setRoomLightActive(80, true); }, kUnknownRoomLight);

    // Temporary lights and torches have no id checks at all.
    api.addTempLight(7, 1, 1, 0, 3, 1.0f, 0.0f, 0.0f, 10);
    api.updateTorch(42, 1, 1, 0, 1, 0, 5, 1, false, 0, 0);
    api.removeTorch(42);
    api.removeTorch(4242);
    expectNothingThrown();

    // With an update open the registry methods behave the same.
    begin(0);
    api.removeLight(8000);
    expectThrown(kUnknownLight);
    api.addLight(9, 0, 0, 0, 1, 1, 1, 1, 0, true);
    api.removeLight(9);
    expectNothingThrown();
    api.removeLight(9);
    expectThrown(kUnknownLight);
    api.stateEndUpdate();
}

TEST_F(BoundaryTest, MethodsWithoutChecksNeverThrow) {
    expectQuiet([&] { api.DoLightingUpdateNew(5); });
    expectQuiet([&] { EXPECT_FALSE(api.WaitingForMain()); });
    buildWorld();
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(0, 0, 0);
    api.DoLightingUpdateNew(10);
    api.configure(-1.0f);
    EXPECT_TRUE(api.WaitingForMain());  // the lighting update above finished player 0
    expectNothingThrown();
    api.destroy();
    expectNothingThrown();
    EXPECT_EQ(context().currentState, nullptr);
    EXPECT_EQ(context().currentChunk, nullptr);
    EXPECT_EQ(context().currentSquare, nullptr);
    api.destroy();
    expectNothingThrown();
}

// When the exception class cannot be found, the lookup's own error is the one left
// pending; the method throws nothing else and returns at once.
TEST_F(BoundaryTest, AFailedClassLookupReturnsAtOnceWithItsOwnErrorPending) {
    buildWorld();
    jni.failFindClass = true;
    expectRefused([&] { api.stateEndUpdate(); },
                  "java/lang/NoClassDefFoundError: java/lang/IllegalStateException");
    jni.failFindClass = true;
    expectRefused([&] { EXPECT_EQ(api.getDarkMulti(9, 0, 0, 0), 0.0f); },
                  "java/lang/NoClassDefFoundError: java/lang/IllegalArgumentException");
    jni.failFindClass = true;
    expectRefused([&] { EXPECT_EQ(api.stateUpdateCounter(-7), -1); },
                  "java/lang/NoClassDefFoundError: java/lang/IllegalArgumentException");
    jni.failFindClass = true;
    expectRefused([&] { api.teleport(3, 0, 0); },
                  "java/lang/NoClassDefFoundError: java/lang/IllegalStateException");
}

// A Java boolean is any byte; every export that takes one must treat 2 (or 0x80) as true
// and store true.
TEST_F(BoundaryTest, AnyNonZeroBooleanByteCountsAsTrue) {
    JNIEnv* env = jni.env();
    Java_varrow_iso_LightingJNI_addLight(env, nullptr, 1, 0, 0, 0, 3, 1, 1, 1, 0, 2);
    Java_varrow_iso_LightingJNI_addRoomLight(env, nullptr, 2, 0, 0, 0, 0, 0, 2, 2, 0x80);
    Java_varrow_iso_LightingJNI_updateTorch(env, nullptr, 3, 0, 0, 0, 1, 0, 4, 1, 2, 0.5f, 0);
    Light* light = findLight(context().registry, 1);
    RoomLight* room = findRoomLight(context().registry, 2);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(context().registry.torches.size(), 1u);
    EXPECT_TRUE(light->active);
    EXPECT_TRUE(room->active);
    EXPECT_TRUE(context().registry.torches[0]->cone.load());
    api.setLightActive(1, false);
    api.setRoomLightActive(2, false);
    Java_varrow_iso_LightingJNI_setLightActive(env, nullptr, 1, 2);
    Java_varrow_iso_LightingJNI_setRoomLightActive(env, nullptr, 2, 0xFF);
    EXPECT_TRUE(light->active);
    EXPECT_TRUE(room->active);

    begin(0);
    Java_varrow_iso_LightingJNI_playerSet(env, nullptr, 1, 2, 0, 1, 0, 2, 2, 2, 2, 0, 0, 0);
    Java_varrow_iso_LightingJNI_stateEndFrame(env, nullptr, 1, 1, 1, 1, 1, 1, 1, 2, 0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(0, 0, 0);
    Java_varrow_iso_LightingJNI_squareSet(env, nullptr, 2, 2, 2, 2, 2, 0, 0, 0);
    Java_varrow_iso_LightingJNI_squareAddCurtain(env, nullptr, 0x10, 2);
    Java_varrow_iso_LightingJNI_squareAddDoor(env, nullptr, 2, 2, 2);
    Java_varrow_iso_LightingJNI_squareAddThumpable(env, nullptr, 2, 2, 2, 2);
    Java_varrow_iso_LightingJNI_squareAddWindow(env, nullptr, 2, 0x40, 2);
    Square* square = context().currentSquare;
    EXPECT_EQ(square->flags, 0x1F);
    ASSERT_EQ(square->objects.size(), 4u);
    EXPECT_EQ(square->objects[0]->flags, 0x11);
    EXPECT_EQ(square->objects[1]->flags, 0x07);
    EXPECT_EQ(square->objects[2]->flags, 0x0F);
    EXPECT_EQ(square->objects[3]->flags, 0x07);
    api.squareEndUpdate();
    api.chunkEndUpdate();
    PlayerState* state = context().currentState;
    const UpdateCommand* set = firstOfType(state->recording, SetPlayer);
    const UpdateCommand* frame = firstOfType(state->recording, EndFrame);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(set->player->seeAll);
    EXPECT_TRUE(set->player->seeAllSuppressed);
    EXPECT_TRUE(set->player->spareFlag);
    EXPECT_TRUE(set->player->slowFade);
    EXPECT_TRUE(frame->resetVisibility);
    api.stateEndUpdate();
    expectNothingThrown();
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define LUMETRA_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMETRA_TEST_SANITIZED 1
#endif

#if !defined(LUMETRA_TEST_SANITIZED) && !defined(_WIN32)
/// Whether lowering this process's address-space limit takes effect. A user-mode emulator
/// (qemu-i386 running the 32-bit Linux build) accepts the call but keeps its own limit, so no
/// allocation would ever fail. Lowers the soft limit by one byte, reads it back and restores it.
bool addressSpaceLimitIsEnforced() {
    rlimit old{};
    if (getrlimit(RLIMIT_AS, &old) != 0) return false;
    rlimit probe = old;
    probe.rlim_cur = old.rlim_cur - 1;  // RLIM_INFINITY - 1 is still far beyond any need
    if (setrlimit(RLIMIT_AS, &probe) != 0) return false;
    rlimit now{};
    const bool enforced = getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_cur == probe.rlim_cur;
    setrlimit(RLIMIT_AS, &old);
    return enforced;
}

/// Limits this process's address space to what it uses now plus `extraBytes`.
bool limitAddressSpace(size_t extraBytes) {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return false;
    unsigned long pages = 0;
    const bool ok = std::fscanf(f, "%lu", &pages) == 1;
    std::fclose(f);
    if (!ok) return false;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
    rlimit lim{limit, limit};
    return setrlimit(RLIMIT_AS, &lim) == 0;
}
#endif

// An allocation failure inside an export becomes a pending OutOfMemoryError; the state
// being created, or re-created, is left as it was. The largest window needs more than 4 MB
// for the buffers of its first level and its line-of-sight cache; the child process running
// this may only grow by 2 MB.
TEST_F(BoundaryTest, MemoryExhaustionBecomesOutOfMemoryErrorAndChangesNothing) {
#if defined(LUMETRA_TEST_SANITIZED)
    GTEST_SKIP() << "sanitizer runtimes reserve address space; run in the plain build";
#elif defined(_WIN32)
    GTEST_SKIP() << "Windows has no per-process address-space limit to exhaust memory with";
#else
    if (!addressSpaceLimitIsEnforced()) {
        GTEST_SKIP() << "the address-space limit is not enforced here (user-mode emulation?)";
    }
    auto body = [this] {
        api.stateBeginUpdate(1, 0, 0, 1, 1);
        api.stateEndUpdate();
        PlayerState* small = stateOf(1);
        if (!limitAddressSpace(size_t(2) << 20)) std::_Exit(2);
        api.stateBeginUpdate(0, 0, 0, 655, 1);
        if (jni.exception() != "java/lang/OutOfMemoryError: lumetra: out of memory") std::_Exit(3);
        if (stateOf(0) != nullptr || context().currentState != nullptr) std::_Exit(4);
        jni.clearException();
        api.stateBeginUpdate(1, 0, 0, 655, 1);
        if (jni.exception() != "java/lang/OutOfMemoryError: lumetra: out of memory") std::_Exit(5);
        if (stateOf(1) != small || small->chunkMap.chunks.size() != 1 ||
            small->chunkMap.widthChunks != 1 || small->chunkMap.widthSquares != 10 ||
            context().currentState != nullptr) {
            std::_Exit(6);
        }
        std::_Exit(0);
    };
    // The child runs in a freshly started test binary: memory that earlier tests freed, still
    // held by the allocator, would otherwise satisfy the request within the limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
#endif
}

// Coordinate arithmetic on Java ints never overflows a signed type (UBSan aborts on it in
// the sanitizer build); chunk origins at the ends of the int range wrap in two's complement.
TEST_F(BoundaryTest, ExtremeChunkCoordinatesWrapWithoutOverflow) {
    widthChunks = heightChunks = 2;
    api.stateBeginUpdate(0, INT_MIN, INT_MAX, 2, 2);
    PlayerState* state = stateOf(0);
    // The window origin is exact in 64 bits; square coordinates wrap in 32 bits.
    EXPECT_EQ(state->chunkMap.originX, int64_t(INT_MIN) * 10);
    EXPECT_EQ(state->chunkMap.originY, int64_t(INT_MAX) * 10);
    api.chunkBeginUpdate(INT_MIN, INT_MAX);
    describeSquare(9, 9, 0);
    Square* corner = squareOf(*context().currentChunk, 9, 9, 0);
    EXPECT_EQ(corner->x, 9);
    EXPECT_EQ(corner->y, -1);
    api.chunkEndUpdate();
    api.chunkBeginUpdate(INT_MAX, INT_MIN);
    describeSquare(0, 0, 0);
    api.chunkEndUpdate();
    setPlayerAt(9.5f, -0.5f, 0.0f);
    EXPECT_FALSE(api.chunkLightingDone(INT_MIN, INT_MAX));
    EXPECT_FALSE(api.chunkLightingDone(INT_MAX, INT_MIN));
    api.stateEndUpdate();
    api.DoLightingUpdateNew(1);
    begin(0);
    api.chunkLightingDone(INT_MIN, INT_MAX);
    api.chunkLightingDone(INT_MAX, INT_MIN);
    api.stateEndUpdate();
    api.teleport(0, INT_MAX, INT_MAX);
    api.scrollRight(0);
    api.scrollDown(0);
    api.scrollLeft(0);
    api.scrollUp(0);
    api.scrollUp(0);
    lightAndHandOver(0, 2);
    api.DoLightingUpdateNew(3);
    EXPECT_EQ(state->chunkMap.minChunkX, INT_MAX);
    EXPECT_EQ(state->chunkMap.minChunkY, INT_MAX - 1);
    for (jint x : {INT_MIN, INT_MAX, 0, -1}) {
        for (jint y : {INT_MIN, INT_MAX, 0, -1}) {
            api.getSeen(0, x, y, 0);
            api.getDarkMulti(0, x, y, 0);
            api.getVertLight(0, x, y, 0, 3);
        }
    }
    begin(0);
    for (jint c : {INT_MIN, INT_MAX, 0, -1}) api.chunkLightingDone(c, ~c);
    api.stateEndUpdate();
    expectNothingThrown();
}

}  // namespace
}  // namespace lumetra::test
