// Exports of the light registry: lights, room lights, temporary lights and torches. They need
// no open update and fail only on ids.
#include <varrow_iso_LightingJNI.h>

#include "lights/light_registry.h"
#include "native/boundary.h"
#include "native/recorder.h"
#include "state/context.h"

using namespace lumetra;

namespace {

// Every export works on the single registry held by context().
LightRegistry& registry() {
    return context().registry;
}

/// The live light with `id`; throws "unknown light id" when there is none.
Light* requireLight(JNIEnv* env, jint id) {
    // Returns null after throwing. Callers test the result and stop, and the exception stays
    // pending for Java.
    Light* light = findLight(registry(), id);
    if (light == nullptr) throwJava(env, ISE, msg::unknownLightId);
    return light;
}

RoomLight* requireRoomLight(JNIEnv* env, jint id) {
    // Works like requireLight, for room lights.
    RoomLight* roomLight = findRoomLight(registry(), id);
    if (roomLight == nullptr) throwJava(env, ISE, msg::unknownRoomLightId);
    return roomLight;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_addLight(JNIEnv* env, jclass, jint id, jint x,
                                                            jint y, jint z, jint radius, jfloat r,
                                                            jfloat g, jfloat b, jint unused,
                                                            jboolean active) {
    // The call is recorded before any check, so rejected calls are recorded too. unused goes to
    // the record but not to addLight.
    LUMETRA_RECORD(addLight, env, id, x, y, z, radius, r, g, b, unused, active);
    guarded(env, [&] {
        // An id that is already live is refused before anything is added, so lightsById keeps one
        // entry per live id.
        if (findLight(registry(), id) != nullptr) {
            // Returning throwJava's void result leaves the lambda at once.
            return throwJava(env, ISE, msg::duplicateLightId);
        }
        addLight(registry(), id, x, y, z, radius, r, g, b, isTrue(active));
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_removeLight(JNIEnv* env, jclass, jint id) {
    LUMETRA_RECORD(removeLight, env, id);
    guarded(env, [&] {
        // An unknown id throws inside requireLight, and nothing is removed.
        if (Light* light = requireLight(env, id)) removeLight(registry(), light);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_setLightActive(JNIEnv* env, jclass, jint id,
                                                                  jboolean active) {
    LUMETRA_RECORD(setLightActive, env, id, active);
    // Unlike add and remove, this export and setLightColor run without guarded.
    if (Light* light = requireLight(env, id)) setLightActive(light, isTrue(active));
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_setLightColor(JNIEnv* env, jclass, jint id,
                                                                 jfloat r, jfloat g, jfloat b) {
    LUMETRA_RECORD(setLightColor, env, id, r, g, b);
    if (Light* light = requireLight(env, id)) setLightColor(light, r, g, b);
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_addRoomLight(JNIEnv* env, jclass, jint id,
                                                                jint buildingId, jint roomId,
                                                                jint x, jint y, jint z, jint width,
                                                                jint height, jboolean active) {
    LUMETRA_RECORD(addRoomLight, env, id, buildingId, roomId, x, y, z, width, height, active);
    guarded(env, [&] {
        // Room-light ids are checked only against live room lights, as for lights.
        if (findRoomLight(registry(), id) != nullptr) {
            return throwJava(env, ISE, msg::duplicateRoomLightId);
        }
        addRoomLight(registry(), id, buildingId, roomId, x, y, z, width, height, isTrue(active));
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_removeRoomLight(JNIEnv* env, jclass, jint id) {
    LUMETRA_RECORD(removeRoomLight, env, id);
    guarded(env, [&] {
        if (RoomLight* roomLight = requireRoomLight(env, id)) {
            removeRoomLight(registry(), roomLight);
        }
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_setRoomLightActive(JNIEnv* env, jclass, jint id,
                                                                      jboolean active) {
    LUMETRA_RECORD(setRoomLightActive, env, id, active);
    if (RoomLight* roomLight = requireRoomLight(env, id)) {
        setRoomLightActive(roomLight, isTrue(active));
    }
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_addTempLight(JNIEnv* env, jclass, jint id,
                                                                jint x, jint y, jint z, jint radius,
                                                                jfloat r, jfloat g, jfloat b,
                                                                jint life) {
    LUMETRA_RECORD(addTempLight, env, id, x, y, z, radius, r, g, b, life);
    // There is no duplicate-id test here, unlike addLight; addTempLight receives the id as given.
    guarded(env, [&] { addTempLight(registry(), id, x, y, z, radius, r, g, b, life); });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_updateTorch(
    JNIEnv* env, jclass, jint id, jfloat x, jfloat y, jfloat z, jfloat dirX, jfloat dirY,
    jfloat range, jfloat strength, jboolean cone, jfloat coneDot, jint focus) {
    LUMETRA_RECORD(updateTorch, env, id, x, y, z, dirX, dirY, range, strength, cone, coneDot,
                   focus);
    guarded(env, [&] {
        // cone is converted from the Java byte; the other values pass through unchanged.
        updateTorch(registry(), id, x, y, z, dirX, dirY, range, strength, isTrue(cone), coneDot,
                    focus);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_removeTorch(JNIEnv*, jclass, jint id) {
    // No JNIEnv is used or recorded. This export throws nothing and runs without guarded.
    LUMETRA_RECORD(removeTorch, nullptr, id);
    removeTorch(registry(), id);
}

}  // extern "C"
