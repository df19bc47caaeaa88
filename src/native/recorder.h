// The recorder. With LUMETRA_RECORD=<file> in the environment when the library is loaded, every
// native call is appended to <file>: its arguments, the thread that made it, what it returned
// or threw, and what a hand-over did (recording_format.h, docs/recording.md). A replay can then
// drive a library with the same calls in the same order and follow the same hand-overs.
//
// Every export starts with one line, LUMETRA_RECORD(method, env, arguments...). Without a
// recording that line is one relaxed load and a branch. With one, it calls recorder::call,
// which records around a second, ordinary run of the same export.
//
// Threads. Each thread appends its records to a ring of its own without locking (a thread finds
// its ring by its id: no thread-local storage, which would make the library need the dynamic
// loader's own library on Linux); whichever
// thread fills its ring, destroy and the exit write every ring to the file under the writer's
// lock. The lighting thread only takes that lock when its ring is full, which takes thousands
// of lighting updates without a single main-thread call. Records carry a process-wide sequence
// number, so a reader puts the threads' records back in the order the calls were made.
//
// The one place the threads meet is the hand-over. The lighting thread's record of a
// DoLightingUpdateNew is placed where it read the states' flags, and says which players it
// lit; each stateEndUpdate says whether it published. See recorder.cpp for how both are known
// without slowing either thread.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

#include "native/recording_format.h"

namespace lumetra::recorder {

struct ThreadLog;

/// True while a recording is being written.
extern std::atomic<bool> enabled;

/// Where a recording stands.
enum class Status : uint8_t {
    Off,          ///< none was started
    Running,      ///< calls are being recorded
    Stopped,      ///< stop() ended it, or the process is exiting
    SizeLimit,    ///< the size limit was reached: later calls were not recorded
    WriteError,   ///< writing failed: the file ends with what was written before
    OutOfMemory,  ///< a thread's ring could not be allocated
};

/// Starts recording into `path` (replaced if it exists); `maxBytes` bounds the file (0: no
/// bound). Returns false and says why in `error` when the file cannot be written or a
/// recording is running. Call it while no other thread calls the library (the library's load
/// does, for LUMETRA_RECORD).
bool start(const std::string& path, uint64_t maxBytes, std::string& error);
/// Writes every thread's records and an end block, and closes the file. No other thread may
/// call the library meanwhile. A run of lighting updates that finished no player and is still
/// open is not written.
void stop();
/// Writes every thread's records so far to the file (destroy does).
void flush();
Status status();
/// Bytes written to the current (or last) recording's file.
uint64_t bytesWritten();

/// Called by the boundary before it throws; the call being recorded keeps the exception.
void noteThrow(const char* className, const char* message);

namespace detail {

/// True while this thread runs a recorded call: its second run of the export is not recorded
/// again. Asked only while a recording runs.
bool insideCall();

/// One call being recorded: arguments first, then begin() right before the export runs, its
/// result, and end(), which writes the record.
class Call {
public:
    Call(recording::Method method, JNIEnv* env);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void argument(jint v);
    void argument(jfloat v);
    void argument(jboolean v);
    void argument(jlong v);
    void argument(jintArray v);

    void begin();
    void result(jboolean v);
    void result(jint v);
    void result(jfloat v);
    void end();

    /// The players' flags as the lighting thread saw them, with the place in the sequence.
    struct Snapshot {
        uint64_t seq = 0;
        bool present[4] = {};
        bool started[4] = {};
        bool ready[4] = {};
        uint32_t readyLeft[4] = {};
    };

private:
    static constexpr size_t ARGUMENT_BYTES = 160;
    static constexpr size_t RESULT_BYTES = 16;

    void beforeChange();
    void afterChange();
    void closeChange();
    uint8_t finishedPlayers(bool threw) const;

    recording::Method method_;
    JNIEnv* env_;
    ThreadLog* log_ = nullptr;
    uint64_t seq_ = 0;
    bool changing_ = false;  ///< a main-thread call that changes players' flags is running

    uint8_t arguments_[ARGUMENT_BYTES];
    size_t argumentSize_ = 0;
    uint8_t result_[RESULT_BYTES];
    size_t resultSize_ = 0;
    int32_t ints_[5] = {};  ///< the first int arguments (stateBeginUpdate's index and size)
    int intCount_ = 0;
    int64_t long_ = 0;
    jintArray array_ = nullptr;
    bool answeredTrue_ = false;

    // Flag-changing calls: what they found before the engine ran.
    int32_t slot_ = -1;
    int32_t counterBefore_ = 0;
    bool startedBefore_ = false;
    bool readyBefore_[4] = {};
    int32_t widthBefore_ = 0, heightBefore_ = 0;
    recording::HandOver handOver_ = recording::HandOver::Waited;

    Snapshot before_, after_;
};

template <class T>
constexpr char letter() {
    if constexpr (std::is_same_v<T, jint>) return 'i';
    if constexpr (std::is_same_v<T, jfloat>) return 'f';
    if constexpr (std::is_same_v<T, jboolean>) return 'z';
    if constexpr (std::is_same_v<T, jlong>) return 'j';
    if constexpr (std::is_same_v<T, jintArray>) return 'a';
    if constexpr (std::is_void_v<T>) return 'v';
    return '?';
}

/// True when the argument types spell `signature`, letter by letter.
template <class... A>
constexpr bool spells(const char* signature) {
    const char letters[] = {letter<A>()..., '\0'};
    for (size_t i = 0; i < sizeof...(A) + 1; ++i) {
        if (letters[i] != signature[i]) return false;
    }
    return true;
}

}  // namespace detail

/// True when this call is to be recorded: a recording runs and this is not the recorder's own
/// run of the export.
inline bool recording() {
    return enabled.load(std::memory_order_relaxed) && !detail::insideCall();
}

/// Records one call of `method` around a second run of the export `exported`. Never inlined: the
/// record's buffers would otherwise give every export a large frame and a stack-protector check
/// on its ordinary path.
template <recording::Method M, class F, class... A>
[[gnu::noinline, gnu::cold]] auto call(F exported, JNIEnv* env, A... args)
    -> decltype(exported(env, nullptr, args...)) {
    using R = decltype(exported(env, nullptr, args...));
    static_assert(detail::spells<A...>(recording::info(M).arguments),
                  "the export's parameters differ from its signature in recording_format.h");
    static_assert(detail::letter<R>() == recording::info(M).result,
                  "the export's result differs from its signature in recording_format.h");
    detail::Call record(M, env);
    (record.argument(args), ...);
    record.begin();
    if constexpr (std::is_void_v<R>) {
        exported(env, nullptr, args...);
        record.end();
    } else {
        const R r = exported(env, nullptr, args...);
        record.result(r);
        record.end();
        return r;
    }
}

}  // namespace lumetra::recorder

/// The first line of every export: records the call when a recording runs. `method` is the
/// Java method's name; the arguments are the export's parameters after the class.
#define LUMETRA_RECORD(method, env, ...)                                    \
    if (::lumetra::recorder::recording()) [[unlikely]]                      \
    return ::lumetra::recorder::call<::lumetra::recording::Method::method>( \
        &Java_varrow_iso_LightingJNI_##method, env __VA_OPT__(, ) __VA_ARGS__)
