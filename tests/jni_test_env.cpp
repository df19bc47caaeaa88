/*
 * Gives tests a JNIEnv whose function table points at static functions, each of which finds its
 * TestJni through a process-wide map keyed by the env address; the constructor registers and the
 * destructor unregisters. Class and int-array handles are reinterpreted pointers to strings and
 * vectors owned by the TestJni, so they stay valid only while it lives. Element buffers are heap
 * copies counted in outstandingElements until a release frees them.
 */
#include "jni_test_env.h"

#include <cstring>
#include <map>

namespace lumetra::test {

namespace {
// A function-local static, so the map exists before the first TestJni registers.
std::map<JNIEnv*, TestJni*>& registry() {
    static std::map<JNIEnv*, TestJni*> environments;
    return environments;
}
}  // namespace

TestJni::TestJni() {
    table_.FindClass = &TestJni::findClass;
    table_.ThrowNew = &TestJni::throwNew;
    table_.GetArrayLength = &TestJni::getArrayLength;
    table_.GetIntArrayElements = &TestJni::getIntArrayElements;
    table_.ReleaseIntArrayElements = &TestJni::releaseIntArrayElements;
    env_.functions = &table_;
    registry()[&env_] = this;
}

TestJni::~TestJni() {
    registry().erase(&env_);
}

TestJni* TestJni::self(JNIEnv* env) {
    // at() throws std::out_of_range for an env that no live TestJni registered.
    return registry().at(env);
}

std::string TestJni::exception() const {
    if (thrown_.empty()) return "";
    if (thrown_.size() > 1) return "several";
    return thrown_.front();
}

jintArray TestJni::newIntArray(size_t length, jint fill) {
    arrays_.push_back(std::make_unique<IntArray>());
    arrays_.back()->data.assign(length, fill);
    // The unique_ptr keeps each IntArray at a fixed address while arrays_ grows, so earlier
    // handles stay valid.
    return reinterpret_cast<jintArray>(arrays_.back().get());
}

std::vector<jint>& TestJni::arrayData(jintArray array) {
    return reinterpret_cast<IntArray*>(array)->data;
}

jclass JNICALL TestJni::findClass(JNIEnv* env, const char* name) {
    TestJni* jni = self(env);
    if (jni->failFindClass) {
        jni->failFindClass = false;
        // The failure is one-shot: the flag is reset, so the next call succeeds.
        jni->thrown_.push_back(std::string("java/lang/NoClassDefFoundError: ") + name);
        return nullptr;
    }
    jni->classes_.push_back(std::make_unique<std::string>(name));
    return reinterpret_cast<jclass>(jni->classes_.back().get());
}

jint JNICALL TestJni::throwNew(JNIEnv* env, jclass cls, const char* message) {
    TestJni* jni = self(env);
    // Only jclass values from findClass work here, since the handle is read back as the class-name
    // string.
    const std::string& name = *reinterpret_cast<std::string*>(cls);
    jni->thrown_.push_back(name + ": " + message);
    return 0;
}

jsize JNICALL TestJni::getArrayLength(JNIEnv*, jarray array) {
    return static_cast<jsize>(reinterpret_cast<IntArray*>(array)->data.size());
}

jint* JNICALL TestJni::getIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy) {
    TestJni* jni = self(env);
    ++jni->getElementsCalls;
    if (jni->failGetElements) {
        jni->failGetElements = false;
        return nullptr;
    }
    auto& data = reinterpret_cast<IntArray*>(array)->data;
    auto* copy = new jint[data.size() + 1];
    std::memcpy(copy, data.data(), data.size() * sizeof(jint));
    if (isCopy) *isCopy = JNI_TRUE;
    ++jni->outstandingElements;
    return copy;
}

void JNICALL TestJni::releaseIntArrayElements(JNIEnv* env, jintArray array, jint* elements,
                                              jint mode) {
    TestJni* jni = self(env);
    ++jni->releaseCalls;
    jni->lastReleaseMode = mode;
    auto& data = reinterpret_cast<IntArray*>(array)->data;
    // JNI_COMMIT writes back but keeps the buffer outstanding, JNI_ABORT frees it without writing,
    // and mode 0 does both; Get, Release(JNI_COMMIT), Release(0) ends with outstandingElements
    // back at 0.
    if (mode == 0 || mode == JNI_COMMIT) {
        std::memcpy(data.data(), elements, data.size() * sizeof(jint));
    }
    if (mode == 0 || mode == JNI_ABORT) {
        delete[] elements;
        --jni->outstandingElements;
    }
}

}  // namespace lumetra::test
