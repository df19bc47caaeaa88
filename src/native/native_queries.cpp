// Exports that read a player's published results. They need no open update, never change
// anything and never allocate.
#include <varrow_iso_LightingJNI.h>

#include "core/result_flags.h"
#include "native/boundary.h"
#include "native/recorder.h"
#include "state/context.h"
#include "state/result_queries.h"

using namespace lumetra;

namespace {

/// The common checks of the boolean queries: index (throws), empty slot and a square outside
/// the published results (false, no exception).
bool locateForFlag(JNIEnv* env, jint playerIndex, jint x, jint y, jint z, PublishedSquare& where) {
    // An invalid index throws and answers false. An empty slot answers false without an exception,
    // unlike locateForNumber.
    if (!checkPlayerIndex(env, playerIndex)) return false;
    PlayerState* state = slotState(playerIndex);
    if (state == nullptr) return false;
    // False when x, y, z lie outside the published results.
    return locatePublished(state, x, y, z, where);
}

/// The common checks of the numeric queries: index and empty slot throw; a square outside the
/// published results answers 0 without an exception.
bool locateForNumber(JNIEnv* env, jint playerIndex, jint x, jint y, jint z,
                     PublishedSquare& where) {
    if (!checkPlayerIndex(env, playerIndex)) return false;
    PlayerState* state = slotState(playerIndex);
    // Unlike the boolean queries, an empty slot throws "state is null" here.
    if (state == nullptr) {
        throwJava(env, ISE, msg::stateIsNull);
        return false;
    }
    return locatePublished(state, x, y, z, where);
}

jboolean flagBit(JNIEnv* env, jint playerIndex, jint x, jint y, jint z, uint8_t bit) {
    PublishedSquare where;
    if (!locateForFlag(env, playerIndex, x, y, z, where)) return JNI_FALSE;
    // bit is one flag mask, and the answer is true when that bit is set in the published flags.
    return (publishedFlags(where) & bit) != 0 ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_varrow_iso_LightingJNI_getSeen(JNIEnv* env, jclass,
                                                               jint playerIndex, jint x, jint y,
                                                               jint z) {
    LUMETRA_RECORD(getSeen, env, playerIndex, x, y, z);
    // The three flag queries differ only in the mask they pass to flagBit.
    return flagBit(env, playerIndex, x, y, z, FlagSeen);
}

JNIEXPORT jboolean JNICALL Java_varrow_iso_LightingJNI_getCanSee(JNIEnv* env, jclass,
                                                                 jint playerIndex, jint x, jint y,
                                                                 jint z) {
    LUMETRA_RECORD(getCanSee, env, playerIndex, x, y, z);
    return flagBit(env, playerIndex, x, y, z, FlagCanSee);
}

JNIEXPORT jboolean JNICALL Java_varrow_iso_LightingJNI_getCouldSee(JNIEnv* env, jclass,
                                                                   jint playerIndex, jint x, jint y,
                                                                   jint z) {
    LUMETRA_RECORD(getCouldSee, env, playerIndex, x, y, z);
    return flagBit(env, playerIndex, x, y, z, FlagCouldSee);
}

JNIEXPORT jfloat JNICALL Java_varrow_iso_LightingJNI_getDarkMulti(JNIEnv* env, jclass,
                                                                  jint playerIndex, jint x, jint y,
                                                                  jint z) {
    LUMETRA_RECORD(getDarkMulti, env, playerIndex, x, y, z);
    PublishedSquare where;
    // 0.0 is returned both after an exception and for a square outside the results, so the value
    // alone does not tell the two apart.
    if (!locateForNumber(env, playerIndex, x, y, z, where)) return 0.0f;
    return publishedDarkMulti(where);
}

JNIEXPORT jfloat JNICALL Java_varrow_iso_LightingJNI_getTargetDarkMulti(JNIEnv* env, jclass,
                                                                        jint playerIndex, jint x,
                                                                        jint y, jint z) {
    LUMETRA_RECORD(getTargetDarkMulti, env, playerIndex, x, y, z);
    PublishedSquare where;
    if (!locateForNumber(env, playerIndex, x, y, z, where)) return 0.0f;
    return publishedTargetDarkMulti(where);
}

JNIEXPORT jfloat JNICALL Java_varrow_iso_LightingJNI_getLightInfo(JNIEnv* env, jclass,
                                                                  jint playerIndex, jint x, jint y,
                                                                  jint z, jint channel) {
    LUMETRA_RECORD(getLightInfo, env, playerIndex, x, y, z, channel);
    PublishedSquare where;
    if (!locateForNumber(env, playerIndex, x, y, z, where)) return 0.0f;
    // channel goes to publishedLightInfo as given.
    return publishedLightInfo(where, channel);
}

JNIEXPORT jint JNICALL Java_varrow_iso_LightingJNI_getVertLight(JNIEnv* env, jclass,
                                                                jint playerIndex, jint x, jint y,
                                                                jint z, jint corner) {
    LUMETRA_RECORD(getVertLight, env, playerIndex, x, y, z, corner);
    PublishedSquare where;
    if (!locateForNumber(env, playerIndex, x, y, z, where)) return 0;
    // corner goes to publishedVertLight as given.
    return publishedVertLight(where, corner);
}

JNIEXPORT jboolean JNICALL Java_varrow_iso_LightingJNI_getSquareLighting(JNIEnv* env, jclass,
                                                                         jint playerIndex, jint x,
                                                                         jint y, jint z,
                                                                         jintArray out) {
    LUMETRA_RECORD(getSquareLighting, env, playerIndex, x, y, z, out);
    PublishedSquare where;
    // The square is located first. For an empty slot or an outside square, the array is never
    // examined and false returns without an exception.
    if (!locateForFlag(env, playerIndex, x, y, z, where)) return JNI_FALSE;
    // The array must hold at least SQUARE_LIGHTING_INTS ints, and a null array is refused in the
    // same way.
    if (out == nullptr || env->GetArrayLength(out) < SQUARE_LIGHTING_INTS) {
        throwJava(env, IAE, msg::arrayTooSmall);
        return JNI_FALSE;
    }
    // Under JNI, null means the elements could not be obtained; nothing is written then.
    jint* elements = env->GetIntArrayElements(out, nullptr);
    if (elements == nullptr) return JNI_FALSE;
    // jint is a 32-bit signed integer, so the buffer can be viewed as int32_t.
    fillSquareLighting(where, reinterpret_cast<int32_t*>(elements));
    // Mode 0 copies the elements back into the Java array when they were a copy, then frees the
    // buffer.
    env->ReleaseIntArrayElements(out, elements, 0);
    return JNI_TRUE;
}

}  // extern "C"
