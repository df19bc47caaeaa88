// Short names for the 43 exports, called with a test JNI environment exactly as the JVM
// calls them (class reference null; the engine never uses it). Booleans are passed as bytes.
#pragma once

#include <varrow_iso_LightingJNI.h>

#include "jni_test_env.h"

namespace lumetra::test {

// clang-format off
class Api {
public:
    explicit Api(TestJni& jni) : env_(jni.env()) {}
    explicit Api(JNIEnv* env) : env_(env) {}

    void DoLightingUpdateNew(jlong time) { Java_varrow_iso_LightingJNI_DoLightingUpdateNew(env_, nullptr, time); }
    bool WaitingForMain() { return Java_varrow_iso_LightingJNI_WaitingForMain(env_, nullptr) != JNI_FALSE; }
    void stateBeginUpdate(jint playerIndex, jint chunkMinX, jint chunkMinY, jint widthChunks, jint heightChunks) { Java_varrow_iso_LightingJNI_stateBeginUpdate(env_, nullptr, playerIndex, chunkMinX, chunkMinY, widthChunks, heightChunks); }
    void stateEndFrame(jfloat red, jfloat green, jfloat blue, jfloat scalar0, jfloat scalar1, jfloat scalar2, jfloat scalar3, bool resetVisibility, jfloat relightScore) { Java_varrow_iso_LightingJNI_stateEndFrame(env_, nullptr, red, green, blue, scalar0, scalar1, scalar2, scalar3, resetVisibility ? JNI_TRUE : JNI_FALSE, relightScore); }
    void stateEndUpdate() { Java_varrow_iso_LightingJNI_stateEndUpdate(env_, nullptr); }
    jint stateUpdateCounter(jint playerIndex) { return Java_varrow_iso_LightingJNI_stateUpdateCounter(env_, nullptr, playerIndex); }
    void configure(jfloat rate) { Java_varrow_iso_LightingJNI_configure(env_, nullptr, rate); }
    void destroy() { Java_varrow_iso_LightingJNI_destroy(env_, nullptr); }
    void scrollLeft(jint playerIndex) { Java_varrow_iso_LightingJNI_scrollLeft(env_, nullptr, playerIndex); }
    void scrollRight(jint playerIndex) { Java_varrow_iso_LightingJNI_scrollRight(env_, nullptr, playerIndex); }
    void scrollUp(jint playerIndex) { Java_varrow_iso_LightingJNI_scrollUp(env_, nullptr, playerIndex); }
    void scrollDown(jint playerIndex) { Java_varrow_iso_LightingJNI_scrollDown(env_, nullptr, playerIndex); }
    void teleport(jint playerIndex, jint chunkX, jint chunkY) { Java_varrow_iso_LightingJNI_teleport(env_, nullptr, playerIndex, chunkX, chunkY); }
    void playerSet(jfloat x, jfloat y, jfloat z, jfloat lookX, jfloat lookY, bool seeAll, bool seeAllSuppressed, bool spareFlag, bool slowFade, jfloat nearFactor, jfloat nearDistance, jfloat coneThreshold) { Java_varrow_iso_LightingJNI_playerSet(env_, nullptr, x, y, z, lookX, lookY, seeAll ? JNI_TRUE : JNI_FALSE, seeAllSuppressed ? JNI_TRUE : JNI_FALSE, spareFlag ? JNI_TRUE : JNI_FALSE, slowFade ? JNI_TRUE : JNI_FALSE, nearFactor, nearDistance, coneThreshold); }
    void chunkBeginUpdate(jint chunkX, jint chunkY) { Java_varrow_iso_LightingJNI_chunkBeginUpdate(env_, nullptr, chunkX, chunkY); }
    void chunkEndUpdate() { Java_varrow_iso_LightingJNI_chunkEndUpdate(env_, nullptr); }
    bool chunkLightingDone(jint chunkX, jint chunkY) { return Java_varrow_iso_LightingJNI_chunkLightingDone(env_, nullptr, chunkX, chunkY) != JNI_FALSE; }
    void squareBeginUpdate(jint x, jint y, jint z) { Java_varrow_iso_LightingJNI_squareBeginUpdate(env_, nullptr, x, y, z); }
    void squareSet(bool blendLeft, bool blendUp, bool blendRight, bool blendDown, bool linksUp, jint blockMask, jint buildingId, jint roomId) { Java_varrow_iso_LightingJNI_squareSet(env_, nullptr, blendLeft ? JNI_TRUE : JNI_FALSE, blendUp ? JNI_TRUE : JNI_FALSE, blendRight ? JNI_TRUE : JNI_FALSE, blendDown ? JNI_TRUE : JNI_FALSE, linksUp ? JNI_TRUE : JNI_FALSE, blockMask, buildingId, roomId); }
    void squareAddCurtain(jint edges, bool open) { Java_varrow_iso_LightingJNI_squareAddCurtain(env_, nullptr, edges, open ? JNI_TRUE : JNI_FALSE); }
    void squareAddDoor(bool upEdge, bool open, bool seeThrough) { Java_varrow_iso_LightingJNI_squareAddDoor(env_, nullptr, upEdge ? JNI_TRUE : JNI_FALSE, open ? JNI_TRUE : JNI_FALSE, seeThrough ? JNI_TRUE : JNI_FALSE); }
    void squareAddThumpable(bool upEdge, bool open, bool blocksSight, bool ignored) { Java_varrow_iso_LightingJNI_squareAddThumpable(env_, nullptr, upEdge ? JNI_TRUE : JNI_FALSE, open ? JNI_TRUE : JNI_FALSE, blocksSight ? JNI_TRUE : JNI_FALSE, ignored ? JNI_TRUE : JNI_FALSE); }
    void squareAddWindow(bool upEdge, bool open, bool blocksSight) { Java_varrow_iso_LightingJNI_squareAddWindow(env_, nullptr, upEdge ? JNI_TRUE : JNI_FALSE, open ? JNI_TRUE : JNI_FALSE, blocksSight ? JNI_TRUE : JNI_FALSE); }
    void squareEndUpdate() { Java_varrow_iso_LightingJNI_squareEndUpdate(env_, nullptr); }
    void squareSetNull(jint x, jint y, jint z) { Java_varrow_iso_LightingJNI_squareSetNull(env_, nullptr, x, y, z); }
    bool getSeen(jint playerIndex, jint x, jint y, jint z) { return Java_varrow_iso_LightingJNI_getSeen(env_, nullptr, playerIndex, x, y, z) != JNI_FALSE; }
    bool getCanSee(jint playerIndex, jint x, jint y, jint z) { return Java_varrow_iso_LightingJNI_getCanSee(env_, nullptr, playerIndex, x, y, z) != JNI_FALSE; }
    bool getCouldSee(jint playerIndex, jint x, jint y, jint z) { return Java_varrow_iso_LightingJNI_getCouldSee(env_, nullptr, playerIndex, x, y, z) != JNI_FALSE; }
    jfloat getDarkMulti(jint playerIndex, jint x, jint y, jint z) { return Java_varrow_iso_LightingJNI_getDarkMulti(env_, nullptr, playerIndex, x, y, z); }
    jfloat getTargetDarkMulti(jint playerIndex, jint x, jint y, jint z) { return Java_varrow_iso_LightingJNI_getTargetDarkMulti(env_, nullptr, playerIndex, x, y, z); }
    jfloat getLightInfo(jint playerIndex, jint x, jint y, jint z, jint channel) { return Java_varrow_iso_LightingJNI_getLightInfo(env_, nullptr, playerIndex, x, y, z, channel); }
    jint getVertLight(jint playerIndex, jint x, jint y, jint z, jint corner) { return Java_varrow_iso_LightingJNI_getVertLight(env_, nullptr, playerIndex, x, y, z, corner); }
    bool getSquareLighting(jint playerIndex, jint x, jint y, jint z, jintArray out) { return Java_varrow_iso_LightingJNI_getSquareLighting(env_, nullptr, playerIndex, x, y, z, out) != JNI_FALSE; }
    void addLight(jint id, jint x, jint y, jint z, jint radius, jfloat r, jfloat g, jfloat b, jint unused, bool active) { Java_varrow_iso_LightingJNI_addLight(env_, nullptr, id, x, y, z, radius, r, g, b, unused, active ? JNI_TRUE : JNI_FALSE); }
    void removeLight(jint id) { Java_varrow_iso_LightingJNI_removeLight(env_, nullptr, id); }
    void setLightActive(jint id, bool active) { Java_varrow_iso_LightingJNI_setLightActive(env_, nullptr, id, active ? JNI_TRUE : JNI_FALSE); }
    void setLightColor(jint id, jfloat r, jfloat g, jfloat b) { Java_varrow_iso_LightingJNI_setLightColor(env_, nullptr, id, r, g, b); }
    void addRoomLight(jint id, jint buildingId, jint roomId, jint x, jint y, jint z, jint width, jint height, bool active) { Java_varrow_iso_LightingJNI_addRoomLight(env_, nullptr, id, buildingId, roomId, x, y, z, width, height, active ? JNI_TRUE : JNI_FALSE); }
    void removeRoomLight(jint id) { Java_varrow_iso_LightingJNI_removeRoomLight(env_, nullptr, id); }
    void setRoomLightActive(jint id, bool active) { Java_varrow_iso_LightingJNI_setRoomLightActive(env_, nullptr, id, active ? JNI_TRUE : JNI_FALSE); }
    void addTempLight(jint id, jint x, jint y, jint z, jint radius, jfloat r, jfloat g, jfloat b, jint life) { Java_varrow_iso_LightingJNI_addTempLight(env_, nullptr, id, x, y, z, radius, r, g, b, life); }
    void updateTorch(jint id, jfloat x, jfloat y, jfloat z, jfloat dirX, jfloat dirY, jfloat range, jfloat strength, bool cone, jfloat coneDot, jint focus) { Java_varrow_iso_LightingJNI_updateTorch(env_, nullptr, id, x, y, z, dirX, dirY, range, strength, cone ? JNI_TRUE : JNI_FALSE, coneDot, focus); }
    void removeTorch(jint id) { Java_varrow_iso_LightingJNI_removeTorch(env_, nullptr, id); }

private:
    JNIEnv* env_;
};
// clang-format on

}  // namespace lumetra::test
