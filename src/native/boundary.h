// Helpers every export uses: throwing the boundary's Java exceptions with their fixed
// messages, the player-index test, and the guard that keeps C++ exceptions out of the JVM.
#pragma once

#include <jni.h>

#include <cstdint>
#include <new>

namespace lumetra {

constexpr const char* IAE = "java/lang/IllegalArgumentException";
constexpr const char* ISE = "java/lang/IllegalStateException";
constexpr const char* OOME = "java/lang/OutOfMemoryError";

namespace msg {
constexpr const char* invalidPlayerIndex = "invalid playerIndex";
constexpr const char* missingStateBegin = "missing stateBeginUpdate?";
constexpr const char* missingStateEnd = "missing stateEndUpdate?";
constexpr const char* missingChunkBegin = "missing chunkBeginUpdate?";
constexpr const char* missingChunkEnd = "missing chunkEndUpdate?";
constexpr const char* missingSquareBegin = "missing squareBeginUpdate?";
constexpr const char* missingSquareEnd = "missing squareEndUpdate?";
constexpr const char* stateIsNull = "state is null";
constexpr const char* invalidXyz = "invalid x,y,z";
constexpr const char* arrayTooSmall = "output array is too small";
constexpr const char* duplicateLightId = "duplicate light id";
constexpr const char* unknownLightId = "unknown light id";
constexpr const char* duplicateRoomLightId = "duplicate room-light id";
constexpr const char* unknownRoomLightId = "unknown room-light id";
constexpr const char* invalidMapSize = "invalid chunk-map size";
constexpr const char* outOfMemory = "lumetra: out of memory";
}  // namespace msg

/// Looks the class up by its internal name and throws a new instance with `message`.
/// Nothing is thrown when the class cannot be found (its lookup left an error pending).
void throwJava(JNIEnv* env, const char* className, const char* message);

/// True for 0..3 (an unsigned comparison with 3); otherwise throws "invalid playerIndex".
bool checkPlayerIndex(JNIEnv* env, jint playerIndex);

/// A Java boolean is true when its byte is non-zero.
inline bool isTrue(jboolean b) {
    return b != 0;
}

/// Runs `body`; a C++ exception escaping it becomes a pending OutOfMemoryError (the engine
/// itself throws nothing; only the runtime's allocation failure can arrive here).
template <class R, class F>
R guarded(JNIEnv* env, R onFailure, F&& body) {
    try {
        return body();
    } catch (...) {
        throwJava(env, OOME, msg::outOfMemory);
        return onFailure;
    }
}

template <class F>
void guarded(JNIEnv* env, F&& body) {
    try {
        body();
    } catch (...) {
        throwJava(env, OOME, msg::outOfMemory);
    }
}

}  // namespace lumetra
