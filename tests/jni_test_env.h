// A JNI environment for tests: only the five functions the library may call are present (any
// other call dereferences a null slot and crashes the test), exceptions are recorded instead
// of thrown, and int arrays are plain vectors handed out as copies, so that only a release
// with mode 0 writes them back.
#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

namespace lumetra::test {

class TestJni {
public:
    TestJni();
    TestJni(const TestJni&) = delete;
    TestJni& operator=(const TestJni&) = delete;
    ~TestJni();

    JNIEnv* env() { return &env_; }

    /// Exceptions thrown since the last clear, oldest first ("class: message").
    const std::vector<std::string>& thrown() const { return thrown_; }
    bool hasException() const { return !thrown_.empty(); }
    /// The only exception thrown, as "class: message"; "" when none; "several" otherwise.
    std::string exception() const;
    void clearException() { thrown_.clear(); }

    /// A Java int[] of `length` elements, all `fill`.
    jintArray newIntArray(size_t length, jint fill = 0);
    std::vector<jint>& arrayData(jintArray array);

    /// The next FindClass fails (returns null), as when a class cannot be loaded.
    bool failFindClass = false;
    /// The next GetIntArrayElements fails (returns null).
    bool failGetElements = false;
    int getElementsCalls = 0;
    int releaseCalls = 0;
    int lastReleaseMode = -1;
    /// Element buffers handed out and not yet released.
    int outstandingElements = 0;

private:
    struct IntArray {
        std::vector<jint> data;
    };
    static TestJni* self(JNIEnv* env);
    static jclass JNICALL findClass(JNIEnv* env, const char* name);
    static jint JNICALL throwNew(JNIEnv* env, jclass cls, const char* message);
    static jsize JNICALL getArrayLength(JNIEnv* env, jarray array);
    static jint* JNICALL getIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy);
    static void JNICALL releaseIntArrayElements(JNIEnv* env, jintArray array, jint* elements,
                                                jint mode);

    JNINativeInterface_ table_{};
    JNIEnv env_{};
    std::vector<std::string> thrown_;
    std::vector<std::unique_ptr<std::string>> classes_;
    std::vector<std::unique_ptr<IntArray>> arrays_;
};

}  // namespace lumetra::test
