// Counting and failing allocations in a test program of its own: failing_allocator.cpp replaces
// the global operator new and delete (plain and array forms) with malloc and free, counts the
// allocations made while counting is on, and can make them fail with std::bad_alloc from a
// chosen one on, as when memory has run out.
//
// Allocations made by the test itself or by the test JNI environment (a JVM's own allocations)
// are kept out with an UncountedScope, so that the counted allocations are exactly the engine's.
#pragma once

#include <jni.h>

#include <cstdint>

#include "jni_test_env.h"

namespace lumetra::test {

/// Sets the count to 0 and fails nothing.
void resetAllocationCount();
/// Counting (and failing) is on only while set: around the calls whose allocations count.
void setCountingAllocations(bool on);
/// Allocations counted since resetAllocationCount.
int64_t countedAllocations();

/// From the `n`-th counted allocation on (1 for the next one), every counted allocation throws
/// std::bad_alloc until stopFailingAllocations; 0 fails none.
void failAllocationsFrom(int64_t n);
void stopFailingAllocations();
/// Whether an allocation has failed since failAllocationsFrom.
bool anAllocationFailed();

/// While one exists on a thread, that thread's allocations are neither counted nor failed.
class UncountedScope {
public:
    UncountedScope();
    ~UncountedScope();
    UncountedScope(const UncountedScope&) = delete;
    UncountedScope& operator=(const UncountedScope&) = delete;
};

/// The test JNI environment seen through an UncountedScope: the library calls env() like a JVM,
/// and what the environment allocates (class names, messages, array copies) is not the engine's.
class UncountedJni {
public:
    UncountedJni();
    ~UncountedJni();
    UncountedJni(const UncountedJni&) = delete;
    UncountedJni& operator=(const UncountedJni&) = delete;

    JNIEnv* env() { return &env_; }
    TestJni& jni() { return jni_; }

private:
    /// Calls the test environment's function `Slot` in an UncountedScope.
    template <auto Slot, class R, class... Args>
    static R JNICALL forward(JNIEnv*, Args... args);

    TestJni jni_;
    JNINativeInterface_ table_{};
    JNIEnv env_{};
};

}  // namespace lumetra::test
