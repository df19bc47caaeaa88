// Exports that describe chunks and squares of the current state.
#include <varrow_iso_LightingJNI.h>

#include "native/boundary.h"
#include "native/recorder.h"
#include "state/chunk_recording.h"
#include "state/context.h"
#include "state/result_queries.h"

using namespace lumetra;

namespace {

/// Local square coordinates of a chunk, compared unsigned.
bool validLocal(jint x, jint y, jint z) {
    // The casts turn a negative coordinate into a large unsigned value, so one comparison per axis
    // checks both bounds: x = -1 becomes 4294967295, which is above 9 and is rejected, while x and
    // y may be 0 to 9 and z 0 to 7.
    return static_cast<uint32_t>(x) <= 9u && static_cast<uint32_t>(y) <= 9u &&
           static_cast<uint32_t>(z) <= 7u;
}

/// The open square test shared by squareSet, the squareAdd methods and squareEndUpdate.
bool requireSquare(JNIEnv* env) {
    // On false an IllegalStateException is already pending, so callers must return at once without
    // touching the square.
    if (context().currentSquare != nullptr) return true;
    throwJava(env, ISE, msg::missingSquareBegin);
    return false;
}

// Shared by the four squareAdd exports, which encode their flags before the open square is
// checked.
void addObject(JNIEnv* env, SquareObjectType type, uint16_t flags) {
    guarded(env, [&] {
        if (!requireSquare(env)) return;
        squareAddObject(type, flags);
    });
}

}  // namespace

extern "C" {

// Calls nest as state, then chunk, then square; a chunk may begin only inside an open state and
// while no other chunk is open.
JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_chunkBeginUpdate(JNIEnv* env, jclass,
                                                                    jint chunkX, jint chunkY) {
    LUMETRA_RECORD(chunkBeginUpdate, env, chunkX, chunkY);
    guarded(env, [&] {
        Context& ctx = context();
        // Returning the throwJava call's result ends the lambda before chunkBeginUpdate runs.
        if (ctx.currentState == nullptr) return throwJava(env, ISE, msg::missingStateBegin);
        if (ctx.currentChunk != nullptr) return throwJava(env, ISE, msg::missingChunkEnd);
        chunkBeginUpdate(chunkX, chunkY);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_chunkEndUpdate(JNIEnv* env, jclass) {
    LUMETRA_RECORD(chunkEndUpdate, env);
    guarded(env, [&] {
        // An open square does not stop the chunk from ending here; only a missing chunk throws.
        if (context().currentChunk == nullptr) return throwJava(env, ISE, msg::missingChunkBegin);
        chunkEndUpdate();
    });
}

// Needs only an open state, not an open chunk, and runs outside guarded; with no state it throws
// and answers false.
JNIEXPORT jboolean JNICALL Java_varrow_iso_LightingJNI_chunkLightingDone(JNIEnv* env, jclass,
                                                                         jint chunkX, jint chunkY) {
    LUMETRA_RECORD(chunkLightingDone, env, chunkX, chunkY);
    PlayerState* state = context().currentState;
    if (state == nullptr) {
        throwJava(env, ISE, msg::missingStateBegin);
        return JNI_FALSE;
    }
    // The chunk coordinates go through unchecked to chunkLightingDone with the current state.
    return chunkLightingDone(state, chunkX, chunkY) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareBeginUpdate(JNIEnv* env, jclass, jint x,
                                                                     jint y, jint z) {
    LUMETRA_RECORD(squareBeginUpdate, env, x, y, z);
    guarded(env, [&] {
        Context& ctx = context();
        // The checks run in this order, so a call with bad coordinates and no open chunk reports
        // the missing chunk begin, not the invalid coordinates.
        if (ctx.currentChunk == nullptr) return throwJava(env, ISE, msg::missingChunkBegin);
        if (ctx.currentSquare != nullptr) return throwJava(env, ISE, msg::missingSquareEnd);
        if (!validLocal(x, y, z)) return throwJava(env, IAE, msg::invalidXyz);
        // After this, currentSquare is open until squareEndUpdate, and every squareSet and
        // squareAdd call applies to it.
        squareBeginUpdate(x, y, z);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareSet(
    JNIEnv* env, jclass, jboolean blendLeft, jboolean blendUp, jboolean blendRight,
    jboolean blendDown, jboolean linksUp, jint blockMask, jint buildingId, jint roomId) {
    LUMETRA_RECORD(squareSet, env, blendLeft, blendUp, blendRight, blendDown, linksUp, blockMask,
                   buildingId, roomId);
    guarded(env, [&] {
        if (!requireSquare(env)) return;
        // isTrue turns each jboolean into a C++ bool; the three ints are passed as given.
        squareSet(isTrue(blendLeft), isTrue(blendUp), isTrue(blendRight), isTrue(blendDown),
                  isTrue(linksUp), blockMask, buildingId, roomId);
    });
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareAddCurtain(JNIEnv* env, jclass, jint edges,
                                                                    jboolean open) {
    LUMETRA_RECORD(squareAddCurtain, env, edges, open);
    // The edge bits and the open state are packed into one 16-bit flag value by curtainFlags.
    addObject(env, SquareObjectType::Curtain, curtainFlags(edges, isTrue(open)));
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareAddDoor(JNIEnv* env, jclass,
                                                                 jboolean upEdge, jboolean open,
                                                                 jboolean seeThrough) {
    LUMETRA_RECORD(squareAddDoor, env, upEdge, open, seeThrough);
    addObject(env, SquareObjectType::Door,
              doorFlags(isTrue(upEdge), isTrue(open), isTrue(seeThrough)));
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareAddThumpable(
    JNIEnv* env, jclass, jboolean upEdge, jboolean open, jboolean blocksSight, jboolean ignored) {
    LUMETRA_RECORD(squareAddThumpable, env, upEdge, open, blocksSight, ignored);
    // The fourth flag is passed to thumpableFlags like the others, under the name ignored.
    addObject(env, SquareObjectType::Thumpable,
              thumpableFlags(isTrue(upEdge), isTrue(open), isTrue(blocksSight), isTrue(ignored)));
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareAddWindow(JNIEnv* env, jclass,
                                                                   jboolean upEdge, jboolean open,
                                                                   jboolean blocksSight) {
    LUMETRA_RECORD(squareAddWindow, env, upEdge, open, blocksSight);
    addObject(env, SquareObjectType::Window,
              windowFlags(isTrue(upEdge), isTrue(open), isTrue(blocksSight)));
}

// Unlike the other square calls, this one runs outside guarded.
JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareEndUpdate(JNIEnv* env, jclass) {
    LUMETRA_RECORD(squareEndUpdate, env);
    if (!requireSquare(env)) return;
    squareEndUpdate();
}

JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_squareSetNull(JNIEnv* env, jclass, jint x,
                                                                 jint y, jint z) {
    LUMETRA_RECORD(squareSetNull, env, x, y, z);
    guarded(env, [&] {
        if (context().currentChunk == nullptr) return throwJava(env, ISE, msg::missingChunkBegin);
        // Needs an open chunk but not the absence of an open square, and uses the same coordinate
        // ranges as squareBeginUpdate.
        if (!validLocal(x, y, z)) return throwJava(env, IAE, msg::invalidXyz);
        squareSetNull(x, y, z);
    });
}

}  // extern "C"
