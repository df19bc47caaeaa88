/*
 * Replaces the global operator new and delete with malloc and free, and counts each allocation
 * made while counting is on and the calling thread holds no UncountedScope. Once the count reaches
 * failFrom, that allocation and every later counted one throws std::bad_alloc and sets the failed
 * flag. UncountedJni copies the test environment's function table and sends five slots through
 * forward, which opens an UncountedScope and calls the real function through activeJni, the most
 * recently constructed instance.
 */
#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> counted{0};
std::atomic<int64_t> failFrom{0};  // 0: fail none
std::atomic<bool> failed{false};
// A depth rather than a flag, so nested scopes on one thread keep counting off until the outermost
// scope ends.
thread_local int uncountedDepth = 0;

void* allocate(std::size_t size) {
    if (uncountedDepth == 0 && counting.load(std::memory_order_relaxed)) {
        // The count includes the allocations that fail: with failFrom 3, allocations 1 and 2
        // succeed, while 3 and every later counted one throw and counted keeps rising.
        const int64_t n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
        const int64_t from = failFrom.load(std::memory_order_relaxed);
        if (from > 0 && n >= from) {
            failed.store(true, std::memory_order_relaxed);
            throw std::bad_alloc();
        }
    }
    // A zero-size request still gets a distinct non-null block, as operator new requires.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The replaced pair is malloc/free on purpose; the sanitizers see malloc and free.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace lumetra::test {

void resetAllocationCount() {
    failFrom.store(0);
    failed.store(false);
    counted.store(0);
}

void setCountingAllocations(bool on) {
    counting.store(on);
}

int64_t countedAllocations() {
    return counted.load();
}

void failAllocationsFrom(int64_t n) {
    failed.store(false);
    failFrom.store(n);
}

void stopFailingAllocations() {
    failFrom.store(0);
}

bool anAllocationFailed() {
    return failed.load();
}

UncountedScope::UncountedScope() {
    ++uncountedDepth;
}

UncountedScope::~UncountedScope() {
    --uncountedDepth;
}

namespace {
UncountedJni* activeJni = nullptr;  // the one environment the forwarders call
}  // namespace

template <auto Slot, class R, class... Args>
R JNICALL UncountedJni::forward(JNIEnv*, Args... args) {
    UncountedScope scope;
    JNIEnv* env = activeJni->jni_.env();
    return (env->functions->*Slot)(env, args...);
}

UncountedJni::UncountedJni() {
    using T = JNINativeInterface_;
    // Every slot not replaced below still points at the test environment's own function, which
    // then runs without an UncountedScope.
    table_ = *jni_.env()->functions;
    table_.FindClass = &forward<&T::FindClass, jclass, const char*>;
    table_.ThrowNew = &forward<&T::ThrowNew, jint, jclass, const char*>;
    table_.GetArrayLength = &forward<&T::GetArrayLength, jsize, jarray>;
    table_.GetIntArrayElements = &forward<&T::GetIntArrayElements, jint*, jintArray, jboolean*>;
    table_.ReleaseIntArrayElements =
        &forward<&T::ReleaseIntArrayElements, void, jintArray, jint*, jint>;
    // Callers of env() reach the forwarders only because env_ points at this copy, not at the test
    // environment's table.
    env_.functions = &table_;
    activeJni = this;
}

UncountedJni::~UncountedJni() {
    if (activeJni == this) activeJni = nullptr;
}

}  // namespace lumetra::test
