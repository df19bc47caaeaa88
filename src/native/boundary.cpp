/*
 * Throws the boundary's Java exceptions and tests player indices for the exports.
 */
#include "native/boundary.h"

#include "native/recorder.h"

namespace lumetra {

void throwJava(JNIEnv* env, const char* className, const char* message) {
    // Noted before the class lookup, so the throw is noted even when the class cannot be found.
    recorder::noteThrow(className, message);
    jclass cls = env->FindClass(className);
    if (cls == nullptr) return;  // FindClass already left its own exception pending
    env->ThrowNew(cls, message);
}

bool checkPlayerIndex(JNIEnv* env, jint playerIndex) {
    // The unsigned cast turns negatives huge (-1 becomes 4294967295), so one comparison rejects
    // both ends.
    if (static_cast<uint32_t>(playerIndex) > 3u) {
        throwJava(env, IAE, msg::invalidPlayerIndex);
        return false;
    }
    return true;
}

}  // namespace lumetra
