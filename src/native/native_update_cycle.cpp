// Exports of the update cycle, window movement and the player record.
#include <varrow_iso_LightingJNI.h>

#include "native/boundary.h"
#include "native/recorder.h"
#include "state/context.h"
#include "state/player_commands.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "state/update_cycle.h"

using namespace lumetra;

namespace {

/// The state in the slot; throws "state is null" when empty.
PlayerState* requireState(JNIEnv* env, jint playerIndex) {
    // Returns null after throwing; callers stop on null.
    PlayerState* state = slotState(playerIndex);
    if (state == nullptr) throwJava(env, ISE, msg::stateIsNull);
    return state;
}

// Both sides must be at least 1 and the area at most MAX_WINDOW_CHUNKS. The product is taken in 64
// bits, so 65536 × 65536 = 4294967296 is compared rather than overflowing a 32-bit int.
bool validMapSize(jint widthChunks, jint heightChunks) {
    return widthChunks >= 1 && heightChunks >= 1 &&
           int64_t(widthChunks) * int64_t(heightChunks) <= MAX_WINDOW_CHUNKS;
}

// Shared by the four scroll exports. An invalid index throws, while an empty slot is ignored
// without an exception.
void scroll(JNIEnv* env, jint playerIndex, CommandType type) {
    guarded(env, [&] {
        if (!checkPlayerIndex(env, playerIndex)) return;
        PlayerState* state = slotState(playerIndex);
        if (state == nullptr) return;  // an empty slot ignores scrolls
        recordScroll(*state, type);
    });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_DoLightingUpdateNew(JNIEnv* env, jclass,
                                                                       jlong time) {
    LUMETRA_RECORD(DoLightingUpdateNew, env, time);
    // Any C++ exception from the update also becomes an OutOfMemoryError through guarded.
    guarded(env, [&] {
        // A state that could not be replayed for want of memory waits whole for the next call;
        // the others were lit.
        if (!doLightingUpdate(time)) throwJava(env, OOME, msg::outOfMemory);
    });
}

JNIEXPORT jboolean JNICALL Java_varrow_iso_LightingJNI_WaitingForMain(JNIEnv*, jclass) {
    LUMETRA_RECORD(WaitingForMain, nullptr);
    // Needs no JNIEnv and throws nothing.
    return waitingForMain() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_stateBeginUpdate(JNIEnv* env, jclass,
                                                                    jint playerIndex,
                                                                    jint chunkMinX, jint chunkMinY,
                                                                    jint widthChunks,
                                                                    jint heightChunks) {
    LUMETRA_RECORD(stateBeginUpdate, env, playerIndex, chunkMinX, chunkMinY, widthChunks,
                   heightChunks);
    guarded(env, [&] {
        // The checks run in the order index, open update, map size. The first failure throws, and
        // no update begins.
        if (!checkPlayerIndex(env, playerIndex)) return;
        // A non-null current state means an earlier begin has no matching end.
        if (context().currentState != nullptr) return throwJava(env, ISE, msg::missingStateEnd);
        if (!validMapSize(widthChunks, heightChunks)) {
            return throwJava(env, IAE, msg::invalidMapSize);
        }
        stateBeginUpdate(playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_stateEndFrame(
    JNIEnv* env, jclass, jfloat red, jfloat green, jfloat blue, jfloat scalar0, jfloat scalar1,
    jfloat scalar2, jfloat scalar3, jboolean resetVisibility, jfloat relightScore) {
    LUMETRA_RECORD(stateEndFrame, env, red, green, blue, scalar0, scalar1, scalar2, scalar3,
                   resetVisibility, relightScore);
    guarded(env, [&] {
        // stateEndFrame and stateEndUpdate both require an update opened by stateBeginUpdate.
        if (context().currentState == nullptr) return throwJava(env, ISE, msg::missingStateBegin);
        stateEndFrame(red, green, blue, scalar0, scalar1, scalar2, scalar3, isTrue(resetVisibility),
                      relightScore);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_stateEndUpdate(JNIEnv* env, jclass) {
    LUMETRA_RECORD(stateEndUpdate, env);
    guarded(env, [&] {
        if (context().currentState == nullptr) return throwJava(env, ISE, msg::missingStateBegin);
        stateEndUpdate();
    });
}

JNIEXPORT jint JNICALL Java_varrow_iso_LightingJNI_stateUpdateCounter(JNIEnv* env, jclass,
                                                                      jint playerIndex) {
    LUMETRA_RECORD(stateUpdateCounter, env, playerIndex);
    // -1 is answered after the exception for an invalid index.
    if (!checkPlayerIndex(env, playerIndex)) return -1;
    return stateUpdateCounter(playerIndex);
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_configure(JNIEnv*, jclass, jfloat rate) {
    LUMETRA_RECORD(configure, nullptr, rate);
    // rate goes to configure as given, without guarded.
    configure(rate);
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_destroy(JNIEnv* env, jclass) {
    LUMETRA_RECORD(destroy, env);
    // destroyAll runs under guarded, so an allocation failure becomes an OutOfMemoryError.
    guarded(env, [&] { destroyAll(); });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_scrollLeft(JNIEnv* env, jclass,
                                                              jint playerIndex) {
    LUMETRA_RECORD(scrollLeft, env, playerIndex);
    // The four scroll exports differ only in the command type they pass.
    scroll(env, playerIndex, CommandType::ScrollLeft);
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_scrollRight(JNIEnv* env, jclass,
                                                               jint playerIndex) {
    LUMETRA_RECORD(scrollRight, env, playerIndex);
    scroll(env, playerIndex, CommandType::ScrollRight);
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_scrollUp(JNIEnv* env, jclass, jint playerIndex) {
    LUMETRA_RECORD(scrollUp, env, playerIndex);
    scroll(env, playerIndex, CommandType::ScrollUp);
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_scrollDown(JNIEnv* env, jclass,
                                                              jint playerIndex) {
    LUMETRA_RECORD(scrollDown, env, playerIndex);
    scroll(env, playerIndex, CommandType::ScrollDown);
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_teleport(JNIEnv* env, jclass, jint playerIndex,
                                                            jint chunkX, jint chunkY) {
    LUMETRA_RECORD(teleport, env, playerIndex, chunkX, chunkY);
    guarded(env, [&] {
        // Unlike a scroll, a teleport aimed at an empty slot throws "state is null".
        if (!checkPlayerIndex(env, playerIndex)) return;
        PlayerState* state = requireState(env, playerIndex);
        if (state == nullptr) return;
        recordTeleport(*state, chunkX, chunkY);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_playerSet(
    JNIEnv* env, jclass, jfloat x, jfloat y, jfloat z, jfloat lookX, jfloat lookY, jboolean seeAll,
    jboolean seeAllSuppressed, jboolean spareFlag, jboolean slowFade, jfloat nearFactor,
    jfloat nearDistance, jfloat coneThreshold) {
    LUMETRA_RECORD(playerSet, env, x, y, z, lookX, lookY, seeAll, seeAllSuppressed, spareFlag,
                   slowFade, nearFactor, nearDistance, coneThreshold);
    guarded(env, [&] {
        // playerSet takes no index. It applies to the state opened by stateBeginUpdate and throws
        // when none is open.
        PlayerState* state = context().currentState;
        if (state == nullptr) return throwJava(env, ISE, msg::missingStateBegin);
        // The four flags are converted from Java bytes; the floats pass through unchanged.
        playerSet(*state, x, y, z, lookX, lookY, isTrue(seeAll), isTrue(seeAllSuppressed),
                  isTrue(spareFlag), isTrue(slowFade), nearFactor, nearDistance, coneThreshold);
    });
}

}  // extern "C"
