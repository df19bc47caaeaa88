// The recorder (recorder.h): the threads' rings, the file, and what a hand-over did.
//
// Contents
//   The rings and the file     ThreadLog, Recorder, drain, flush, stop, the size limit
//   Hand-overs                 how a record knows which players a lighting update finished
//   Calls                      Call: arguments, begin, result, end
//   Load and exit              LUMETRA_RECORD and LUMETRA_RECORD_MAX_MB, the flush at exit
//
// Hand-overs. A lighting update lights every state that is started and has no results waiting
// when it reaches that state's slot; the main thread's stateEndUpdate publishes when results
// wait. A replay on one thread can only follow those outcomes if it knows them, so the
// lighting update's record says which players it finished and is placed in the sequence where
// it read the flags, and a stateEndUpdate record says whether it published.
//
// The main thread counts, per player, the times it took results away (a publication, or
// re-creating a state whose results waited) in readyLeft, and brackets each call that can
// change a state's flags (stateBeginUpdate, stateEndUpdate, destroy) with two increments of
// mainChanges, which is odd while such a call runs. The lighting thread reads the flags and
// counters before and after its update, each time taking its sequence number in between, and
// reads again when mainChanges was odd or moved meanwhile (it waits for at most one hand-over,
// which takes microseconds). Such a reading is what the main thread's calls before that
// sequence number left and none of the later ones changed. A player was lit by the update when
// it was started with no results waiting before it; otherwise its results waiting after, minus
// before, plus the results the main thread took meanwhile, is 1 if the update lit it (the main
// thread published or started it during the update, before the update reached its slot).
//
// The lighting thread reads the slots only outside the engine's update, while the export call
// runs: the caller may not destroy the library then, and a record the engine retires is freed
// only after a later lighting update has ended.
#include "native/recorder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

#include "state/context.h"
#include "state/player_state.h"

#ifndef LUMETRA_VERSION_STRING
#define LUMETRA_VERSION_STRING "unknown"
#endif
#ifndef LUMETRA_BUILD_TYPE
#define LUMETRA_BUILD_TYPE "unknown"
#endif

namespace lumetra::recorder {

std::atomic<bool> enabled{false};

// --- The rings and the file ------------------------------------------------------------------

/// A thread's records on their way to the file: the thread appends at head, the writer (any
/// thread, under the writer's lock) takes them from tail. One producer, one consumer.
struct ThreadLog {
    static constexpr size_t RING_BYTES = size_t(1) << 18;

    uint8_t ring[RING_BYTES];
    std::atomic<uint64_t> head{0};
    std::atomic<uint64_t> tail{0};

    std::thread::id owner;  ///< set before the log is published, never changed

    // The owner's, set when it joins a recording (under the writer's lock).
    uint32_t generation = 0;  ///< the recording this log belongs to
    uint32_t number = 0;      ///< the thread's number in the file
    uint64_t lastSeq = 0;     ///< sequence number of its last record
    int64_t lastLong = 0;     ///< its last long argument
    // An open run of lighting updates that finished no player and between which no other
    // call was made: written as one record when something else happens.
    bool runOpen = false;
    uint64_t runSeq = 0, runEnd = 0;
    int64_t runTime = 0;
    uint32_t runCount = 0;
    // The call being recorded.
    bool inCall = false;
    const char* thrownClass = nullptr;
    const char* thrownMessage = nullptr;
};

namespace {

using recording::Method;

constexpr size_t MAX_RECORD = 512;
constexpr uint32_t MAX_RUN = 1u << 20;
constexpr size_t END_BLOCK_BYTES = 2;
constexpr int MAX_THREADS = 64;

struct Recorder {
    std::mutex lock;  ///< the file, the list of logs, the status
    std::FILE* file = nullptr;
    std::string path;
    uint64_t written = 0;
    uint64_t maxBytes = 0;
    uint32_t threads = 0;
    Status status = Status::Off;
    /// Every thread that ever recorded (never freed): written under the lock, read by any thread.
    std::atomic<ThreadLog*> logs[MAX_THREADS] = {};
    std::atomic<int> logCount{0};

    std::atomic<uint32_t> generation{0};
    std::atomic<uint64_t> sequence{1};
    std::atomic<uint64_t> mainChanges{0};  ///< odd while a flag-changing main call runs
    std::atomic<uint32_t> readyLeft[PLAYER_SLOTS] = {};
};

/// Never destroyed: a daemon thread may still be recording while the process exits.
Recorder& rec() {
    static Recorder* r = new Recorder();
    return *r;
}

/// This thread's log, or null when it never recorded.
ThreadLog* findLog() {
    Recorder& r = rec();
    const std::thread::id me = std::this_thread::get_id();
    const int n = r.logCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        ThreadLog* log = r.logs[i].load(std::memory_order_acquire);
        if (log->owner == me) return log;
    }
    return nullptr;
}

const char* statusText(Status s) {
    switch (s) {
        case Status::SizeLimit:
            return "the size limit was reached";
        case Status::WriteError:
            return "writing failed";
        case Status::OutOfMemory:
            return "out of memory";
        default:
            return "stopped";
    }
}

/// Ends the recording (the lock is held): an end block when `reason` is given and the file is
/// still good, then the file is closed. Anything else is reported on standard error.
void endLocked(Recorder& r, Status status, recording::EndReason reason, const char* detail) {
    if (r.file == nullptr) return;
    enabled.store(false, std::memory_order_relaxed);
    if (status != Status::WriteError) {
        const uint8_t end[END_BLOCK_BYTES] = {recording::BLOCK_END, static_cast<uint8_t>(reason)};
        if (std::fwrite(end, 1, sizeof end, r.file) == sizeof end) r.written += sizeof end;
    }
    std::fclose(r.file);
    r.file = nullptr;
    r.status = status;
    if (status == Status::SizeLimit) {
        std::fprintf(stderr,
                     "lumetra: recording to %s stopped at its size limit of %llu bytes "
                     "(LUMETRA_RECORD_MAX_MB); later calls are not recorded\n",
                     r.path.c_str(), static_cast<unsigned long long>(r.maxBytes));
    } else if (status != Status::Stopped) {
        std::fprintf(stderr, "lumetra: recording to %s stopped: %s%s%s\n", r.path.c_str(),
                     statusText(status), detail != nullptr ? ": " : "",
                     detail != nullptr ? detail : "");
    }
}

bool writeAll(Recorder& r, const void* data, size_t n) {
    if (n == 0) return true;
    if (std::fwrite(data, 1, n, r.file) == n) return true;
    endLocked(r, Status::WriteError, recording::EndReason::Stopped, std::strerror(errno));
    return false;
}

/// The length of the record at `p` (at most `n` bytes there), or 0 when it does not end there.
size_t recordLength(const uint8_t* p, size_t n) {
    size_t i = 0;
    bool cut = false;
    auto byte = [&]() -> uint8_t {
        if (i >= n) {
            cut = true;
            return 0;
        }
        return p[i++];
    };
    auto varint = [&]() -> uint64_t {
        uint64_t v = 0;
        for (int shift = 0; shift < 64 && !cut; shift += 7) {
            const uint8_t b = byte();
            v |= uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        return v;
    };
    auto skip = [&](size_t k) {
        if (n - i < k) cut = true;
        i = std::min(n, i + k);
    };
    const uint8_t first = byte();
    const int id = first & recording::METHOD_MASK;
    if (id >= recording::METHOD_COUNT) return 0;
    const recording::MethodInfo& info = recording::METHODS[id];
    if ((first & recording::FLAG_SEQUENCE) != 0) varint();
    for (const char* a = info.arguments; *a != '\0'; ++a) {
        if (*a == 'f') {
            skip(4);
        } else if (*a == 'z') {
            skip(1);
        } else {
            varint();
        }
    }
    uint8_t answered = 0;
    if (info.result == 'z') answered = byte();
    if (info.result == 'i') varint();
    if (info.result == 'f') skip(4);
    const Method method = Method(id);
    const bool threw = (first & recording::FLAG_THREW) != 0;
    if (method == Method::DoLightingUpdateNew) {
        varint();
        skip(1);
        varint();
    }
    if (method == Method::getSquareLighting && !threw && answered != 0) skip(4);
    if (method == Method::stateEndUpdate) skip(1);
    if (threw) {
        skip(1);
        skip(size_t(varint()));
    }
    return cut ? 0 : i;
}

/// Writes `n` bytes of `log` from `tail` as one block (the lock is held).
bool writeBlock(Recorder& r, ThreadLog& log, uint64_t tail, uint64_t n) {
    uint8_t header[1 + 10 + 10];
    uint8_t* p = header;
    *p++ = recording::BLOCK_RECORDS;
    p = recording::putVarint(p, log.number);
    p = recording::putVarint(p, n);
    const size_t headerBytes = size_t(p - header);
    const size_t at = size_t(tail % ThreadLog::RING_BYTES);
    const size_t first = std::min<size_t>(size_t(n), ThreadLog::RING_BYTES - at);
    if (!writeAll(r, header, headerBytes) || !writeAll(r, log.ring + at, first) ||
        !writeAll(r, log.ring, size_t(n) - first)) {
        return false;
    }
    r.written += headerBytes + n;
    return true;
}

/// Writes what `log` holds as one block (the lock is held). When that would pass the size
/// limit, the records that still fit go out, then the end block. When the recording has ended
/// the records are dropped, so that no thread waits for room.
void drainLocked(Recorder& r, ThreadLog& log) {
    const uint64_t head = log.head.load(std::memory_order_acquire);
    const uint64_t tail = log.tail.load(std::memory_order_relaxed);
    if (head == tail) return;
    if (r.file != nullptr) {
        const uint64_t n = head - tail;
        constexpr uint64_t BLOCK_HEADER = 1 + 10 + 10;
        if (r.maxBytes == 0 || r.written + BLOCK_HEADER + n + END_BLOCK_BYTES <= r.maxBytes) {
            writeBlock(r, log, tail, n);
        } else {
            // The whole records that fit, one record at a time out of the ring.
            const uint64_t room = r.maxBytes > r.written + BLOCK_HEADER + END_BLOCK_BYTES
                                      ? r.maxBytes - r.written - BLOCK_HEADER - END_BLOCK_BYTES
                                      : 0;
            uint64_t fits = 0;
            uint8_t record[MAX_RECORD];
            while (fits < n) {
                const size_t k = size_t(std::min<uint64_t>(MAX_RECORD, n - fits));
                for (size_t i = 0; i < k; ++i) {
                    record[i] = log.ring[(tail + fits + i) % ThreadLog::RING_BYTES];
                }
                const size_t length = recordLength(record, k);
                if (length == 0 || fits + length > room) break;
                fits += length;
            }
            if (fits == 0 || writeBlock(r, log, tail, fits)) {
                endLocked(r, Status::SizeLimit, recording::EndReason::SizeLimit, nullptr);
            }
        }
    }
    log.tail.store(head, std::memory_order_release);
}

void flushLocked(Recorder& r) {
    const int n = r.logCount.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) drainLocked(r, *r.logs[i].load(std::memory_order_relaxed));
    if (r.file != nullptr && std::fflush(r.file) != 0) {
        endLocked(r, Status::WriteError, recording::EndReason::Stopped, std::strerror(errno));
    }
}

/// This thread's log in the running recording; null when none runs (the call goes unrecorded).
ThreadLog* threadLog() {
    Recorder& r = rec();
    ThreadLog* log = findLog();
    if (log != nullptr && log->generation == r.generation.load(std::memory_order_acquire)) {
        return log;
    }
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.status != Status::Running) return nullptr;
    if (log == nullptr) {
        const int n = r.logCount.load(std::memory_order_relaxed);
        if (n == MAX_THREADS) {
            endLocked(r, Status::OutOfMemory, recording::EndReason::Stopped,
                      "more than 64 threads called the library");
            return nullptr;
        }
        log = new (std::nothrow) ThreadLog;  // the ring is written before it is read: not zeroed
        if (log == nullptr) {
            endLocked(r, Status::OutOfMemory, recording::EndReason::Stopped, nullptr);
            return nullptr;
        }
        log->owner = std::this_thread::get_id();
        r.logs[n].store(log, std::memory_order_release);
        r.logCount.store(n + 1, std::memory_order_release);
    }
    log->number = r.threads++;
    log->lastSeq = 0;
    log->lastLong = 0;
    log->runOpen = false;
    log->generation = r.generation.load(std::memory_order_relaxed);
    return log;
}

/// Appends one record to this thread's ring, writing the rings out first when it is full.
void append(ThreadLog& log, const uint8_t* data, size_t n) {
    const uint64_t head = log.head.load(std::memory_order_relaxed);
    if (ThreadLog::RING_BYTES - (head - log.tail.load(std::memory_order_acquire)) < n) {
        flush();
        if (ThreadLog::RING_BYTES - (head - log.tail.load(std::memory_order_acquire)) < n) {
            return;  // the recording ended
        }
    }
    const size_t at = size_t(head % ThreadLog::RING_BYTES);
    const size_t first = std::min(n, ThreadLog::RING_BYTES - at);
    std::memcpy(log.ring + at, data, first);
    std::memcpy(log.ring, data + first, n - first);
    log.head.store(head + n, std::memory_order_release);
}

/// The first byte and sequence delta of a record of `method`; updates the thread's last seq.
uint8_t* recordStart(uint8_t* p, ThreadLog& log, Method method, uint64_t seq, bool threw) {
    const uint64_t delta = seq - log.lastSeq;
    log.lastSeq = seq;
    uint8_t first = static_cast<uint8_t>(method);
    if (threw) first |= recording::FLAG_THREW;
    if (delta != 1) first |= recording::FLAG_SEQUENCE;
    *p++ = first;
    if (delta != 1) p = recording::putVarint(p, delta);
    return p;
}

/// The record of a lighting update (or a run of them): time, span in the sequence, the players
/// it finished, and how many updates the record stands for.
uint8_t* lightingRecord(uint8_t* p, ThreadLog& log, uint64_t seq, uint64_t end, int64_t time,
                        uint8_t finished, uint32_t count) {
    p = recording::putVarint(p,
                             recording::zigzag64(int64_t(uint64_t(time) - uint64_t(log.lastLong))));
    log.lastLong = time;
    p = recording::putVarint(p, end - seq);
    *p++ = finished;
    return recording::putVarint(p, count - 1);
}

/// Writes the thread's open run of empty lighting updates.
void closeRun(ThreadLog& log) {
    if (!log.runOpen) return;
    log.runOpen = false;
    uint8_t record[64];
    uint8_t* p = recordStart(record, log, Method::DoLightingUpdateNew, log.runSeq, false);
    p = lightingRecord(p, log, log.runSeq, log.runEnd, log.runTime, 0, log.runCount);
    append(log, record, size_t(p - record));
}

std::string headerText(const std::string& started) {
    std::string build;
#if defined(_WIN64)
    build = "x86-64 Windows DLL";
#elif defined(_WIN32)
    build = "x86 Windows DLL";
#elif defined(__x86_64__)
    build = "x86-64 Linux shared library";
#elif defined(__i386__)
    build = "x86 Linux shared library";
#else
    build = "shared library";
#endif
#if defined(__clang__)
    build += ", clang " __clang_version__;
#elif defined(__GNUC__)
    build += ", GCC " __VERSION__;
#endif
    build += ", " LUMETRA_BUILD_TYPE;
    return "library=lumetra\nversion=" LUMETRA_VERSION_STRING "\nbuild=" + build +
           "\nstarted=" + started + "\n";
}

}  // namespace

bool start(const std::string& path, uint64_t maxBytes, std::string& error) {
    Recorder& r = rec();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.file != nullptr) {
        error = "a recording is running (" + r.path + ")";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // whole blocks are written at once
    char started[32] = "unknown";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* utc = std::gmtime(&now)) {
        std::strftime(started, sizeof started, "%Y-%m-%dT%H:%M:%SZ", utc);
    }
    const std::string text = headerText(started);
    uint8_t header[4 + 2 + 10];
    std::memcpy(header, recording::MAGIC, 4);
    header[4] = uint8_t(recording::FORMAT_VERSION & 0xFF);
    header[5] = uint8_t(recording::FORMAT_VERSION >> 8);
    const uint8_t* end = recording::putVarint(header + 6, text.size());
    const size_t headerBytes = size_t(end - header);
    if (std::fwrite(header, 1, headerBytes, file) != headerBytes ||
        std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        error = std::strerror(errno);
        std::fclose(file);
        return false;
    }
    r.file = file;
    r.path = path;
    r.written = headerBytes + text.size();
    r.maxBytes = maxBytes;
    r.threads = 0;
    r.status = Status::Running;
    for (int i = 0; i < r.logCount.load(std::memory_order_relaxed); ++i) {
        ThreadLog* log = r.logs[i].load(std::memory_order_relaxed);
        log->head.store(0, std::memory_order_relaxed);
        log->tail.store(0, std::memory_order_relaxed);
    }
    r.sequence.store(1, std::memory_order_relaxed);
    r.mainChanges.store(0, std::memory_order_relaxed);
    for (auto& left : r.readyLeft) left.store(0, std::memory_order_relaxed);
    r.generation.fetch_add(1, std::memory_order_release);
    enabled.store(true, std::memory_order_release);
    return true;
}

void flush() {
    Recorder& r = rec();
    std::lock_guard<std::mutex> guard(r.lock);
    flushLocked(r);
}

void stop() {
    Recorder& r = rec();
    std::lock_guard<std::mutex> guard(r.lock);
    flushLocked(r);
    endLocked(r, Status::Stopped, recording::EndReason::Stopped, nullptr);
}

Status status() {
    Recorder& r = rec();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.status;
}

uint64_t bytesWritten() {
    Recorder& r = rec();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.written;
}

void noteThrow(const char* className, const char* message) {
    if (!enabled.load(std::memory_order_relaxed)) return;
    ThreadLog* log = findLog();
    if (log == nullptr || !log->inCall) return;
    log->thrownClass = className;
    log->thrownMessage = message;
}

namespace detail {

bool insideCall() {
    const ThreadLog* log = findLog();
    return log != nullptr && log->inCall;
}

}  // namespace detail

// --- Hand-overs --------------------------------------------------------------------------------

namespace {

bool changesFlags(Method m) {
    return m == Method::stateBeginUpdate || m == Method::stateEndUpdate || m == Method::destroy;
}

/// The lighting thread's reading of every player's flags, consistent with the sequence: no
/// flag-changing main call ran while it was taken.
void readFlags(detail::Call::Snapshot& s) {
    Recorder& r = rec();
    for (;;) {
        const uint64_t changes = r.mainChanges.load(std::memory_order_acquire);
        if ((changes & 1) == 0) {
            for (int i = 0; i < PLAYER_SLOTS; ++i) {
                const PlayerState* state = slotState(i);
                s.present[i] = state != nullptr;
                s.ready[i] =
                    state != nullptr && state->resultsReady.load(std::memory_order_acquire);
                s.started[i] = state != nullptr && state->started.load(std::memory_order_acquire);
                s.readyLeft[i] = r.readyLeft[i].load(std::memory_order_acquire);
            }
            s.seq = r.sequence.fetch_add(1, std::memory_order_acq_rel);
            if (r.mainChanges.load(std::memory_order_acquire) == changes) return;
        }
        std::this_thread::yield();  // a hand-over is running on the main thread
    }
}

}  // namespace

// --- Calls -------------------------------------------------------------------------------------

namespace detail {

Call::Call(Method method, JNIEnv* env) : method_(method), env_(env) {
    log_ = threadLog();
    if (log_ == nullptr) return;  // the recording ended: so does recording() for this thread
    log_->inCall = true;
    log_->thrownClass = nullptr;
    log_->thrownMessage = nullptr;
}

Call::~Call() {
    closeChange();
    if (log_ != nullptr) log_->inCall = false;
}

void Call::argument(jint v) {
    if (intCount_ < 5) ints_[intCount_++] = v;
    uint8_t* p = recording::putVarint(arguments_ + argumentSize_, recording::zigzag32(v));
    argumentSize_ = size_t(p - arguments_);
}

void Call::argument(jfloat v) {
    uint8_t* p = recording::putU32(arguments_ + argumentSize_, recording::floatBits(v));
    argumentSize_ = size_t(p - arguments_);
}

void Call::argument(jboolean v) {
    arguments_[argumentSize_++] = v;
}

void Call::argument(jlong v) {
    long_ = v;  // written with the thread's previous long, at the end
}

void Call::argument(jintArray v) {
    array_ = v;
    const int32_t length = v == nullptr || log_ == nullptr ? -1 : env_->GetArrayLength(v);
    uint8_t* p = recording::putVarint(arguments_ + argumentSize_, recording::zigzag32(length));
    argumentSize_ = size_t(p - arguments_);
}

void Call::begin() {
    if (log_ == nullptr) return;
    Recorder& r = rec();
    if (method_ == Method::DoLightingUpdateNew) {
        readFlags(before_);
        seq_ = before_.seq;
        return;
    }
    if (changesFlags(method_)) {
        r.mainChanges.fetch_add(1, std::memory_order_acq_rel);
        changing_ = true;
        beforeChange();
    }
    seq_ = r.sequence.fetch_add(1, std::memory_order_acq_rel);
}

void Call::beforeChange() {
    Context& ctx = context();
    if (method_ == Method::stateEndUpdate) {
        const PlayerState* state = ctx.currentState;
        if (state == nullptr) return;
        slot_ = state->playerIndex;
        counterBefore_ = state->updateCounter;
        startedBefore_ = state->started.load(std::memory_order_acquire);
    } else if (method_ == Method::stateBeginUpdate) {
        if (static_cast<uint32_t>(ints_[0]) > 3u) return;
        slot_ = ints_[0];
        const PlayerState* state = slotState(slot_);
        if (state == nullptr) return;
        readyBefore_[slot_] = state->resultsReady.load(std::memory_order_acquire);
        widthBefore_ = state->chunkMap.widthChunks;
        heightBefore_ = state->chunkMap.heightChunks;
    } else {  // destroy
        for (int i = 0; i < PLAYER_SLOTS; ++i) {
            const PlayerState* state = slotState(i);
            readyBefore_[i] =
                state != nullptr && state->resultsReady.load(std::memory_order_acquire);
        }
    }
}

void Call::afterChange() {
    Recorder& r = rec();
    if (method_ == Method::stateEndUpdate) {
        if (slot_ < 0) return;
        const PlayerState* state = slotState(slot_);
        if (state->updateCounter != counterBefore_) {
            handOver_ = recording::HandOver::Published;
            r.readyLeft[slot_].fetch_add(1, std::memory_order_release);
        } else if (!startedBefore_ && state->started.load(std::memory_order_acquire)) {
            handOver_ = recording::HandOver::Started;
        }
    } else if (method_ == Method::stateBeginUpdate) {
        // A state whose results waited and that was re-created for a new size lost them.
        if (slot_ < 0 || !readyBefore_[slot_]) return;
        const PlayerState* state = slotState(slot_);
        if (state != nullptr && (state->chunkMap.widthChunks != widthBefore_ ||
                                 state->chunkMap.heightChunks != heightBefore_)) {
            r.readyLeft[slot_].fetch_add(1, std::memory_order_release);
        }
    } else {
        for (int i = 0; i < PLAYER_SLOTS; ++i) {
            if (readyBefore_[i]) r.readyLeft[i].fetch_add(1, std::memory_order_release);
        }
    }
}

void Call::closeChange() {
    if (!changing_) return;
    changing_ = false;
    rec().mainChanges.fetch_add(1, std::memory_order_release);
}

uint8_t Call::finishedPlayers(bool threw) const {
    uint8_t finished = 0;
    for (int i = 0; i < PLAYER_SLOTS; ++i) {
        const bool pendingBefore = before_.present[i] && before_.started[i] && !before_.ready[i];
        const int64_t lit = int64_t(after_.ready[i]) - int64_t(before_.ready[i]) +
                            int64_t(after_.readyLeft[i] - before_.readyLeft[i]);
        // A pending state is lit unless the update ran out of memory, which leaves it pending.
        if ((pendingBefore && !threw) || lit >= 1) finished |= uint8_t(1u << i);
    }
    return finished;
}

void Call::result(jboolean v) {
    result_[resultSize_++] = v;
    answeredTrue_ = v != JNI_FALSE;
}

void Call::result(jint v) {
    resultSize_ = size_t(recording::putVarint(result_, recording::zigzag32(v)) - result_);
}

void Call::result(jfloat v) {
    resultSize_ = size_t(recording::putU32(result_, recording::floatBits(v)) - result_);
}

void Call::end() {
    if (log_ == nullptr) return;
    ThreadLog& log = *log_;
    if (changing_) afterChange();
    closeChange();
    const char* const thrownClass = log.thrownClass;
    const char* const thrownMessage = log.thrownMessage;
    const bool threw = thrownClass != nullptr;

    if (method_ == Method::DoLightingUpdateNew) {
        readFlags(after_);
        const uint8_t finished = finishedPlayers(threw);
        if (finished == 0 && !threw) {
            if (log.runOpen && before_.seq == log.runEnd + 1 && log.runCount < MAX_RUN) {
                log.runEnd = after_.seq;
                ++log.runCount;
                return;
            }
            closeRun(log);
            log.runOpen = true;
            log.runSeq = before_.seq;
            log.runEnd = after_.seq;
            log.runTime = long_;
            log.runCount = 1;
            return;
        }
        closeRun(log);
    } else {
        closeRun(log);
    }

    uint8_t record[MAX_RECORD];
    uint8_t* p = recordStart(record, log, method_, seq_, threw);
    if (method_ == Method::DoLightingUpdateNew) {
        p = lightingRecord(p, log, before_.seq, after_.seq, long_, finishedPlayers(threw), 1);
    } else {
        std::memcpy(p, arguments_, argumentSize_);
        p += argumentSize_;
        std::memcpy(p, result_, resultSize_);
        p += resultSize_;
    }
    if (method_ == Method::getSquareLighting && !threw && answeredTrue_ && array_ != nullptr) {
        uint32_t hash = 0;  // the array could not be read again: no answer to compare with
        if (jint* elements = env_->GetIntArrayElements(array_, nullptr)) {
            hash = recording::squareLightingHash(reinterpret_cast<const int32_t*>(elements));
            env_->ReleaseIntArrayElements(array_, elements, JNI_ABORT);
        }
        p = recording::putU32(p, hash);
    }
    if (method_ == Method::stateEndUpdate) *p++ = static_cast<uint8_t>(handOver_);
    if (threw) {
        recording::Thrown kind = recording::Thrown::Other;
        if (std::strcmp(thrownClass, "java/lang/IllegalArgumentException") == 0) {
            kind = recording::Thrown::IllegalArgument;
        } else if (std::strcmp(thrownClass, "java/lang/IllegalStateException") == 0) {
            kind = recording::Thrown::IllegalState;
        } else if (std::strcmp(thrownClass, "java/lang/OutOfMemoryError") == 0) {
            kind = recording::Thrown::OutOfMemory;
        }
        *p++ = static_cast<uint8_t>(kind);
        const size_t length = std::min(std::strlen(thrownMessage), recording::MAX_MESSAGE);
        p = recording::putVarint(p, length);
        std::memcpy(p, thrownMessage, length);
        p += length;
    }
    append(log, record, size_t(p - record));
    if (method_ == Method::destroy) flush();
}

}  // namespace detail

// --- Load and exit ---------------------------------------------------------------------------

namespace {

/// LUMETRA_RECORD_MAX_MB: a positive number of megabytes (2^20 bytes); 0 when unset.
bool parseLimit(const char* text, uint64_t& bytes) {
    bytes = 0;
    if (text == nullptr || *text == '\0') return true;
    char* end = nullptr;
    const double mb = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(mb > 0.0) || mb > 1e12) return false;
    bytes = uint64_t(mb * 1048576.0);
    return bytes > 0;
}

/// Starts the recording LUMETRA_RECORD asks for when the library is loaded, and writes it out
/// when the process exits.
struct LoadAndExit {
    LoadAndExit() {
        const char* path = std::getenv("LUMETRA_RECORD");
        if (path == nullptr || *path == '\0') return;
        const char* limit = std::getenv("LUMETRA_RECORD_MAX_MB");
        uint64_t maxBytes = 0;
        std::string error;
        if (!parseLimit(limit, maxBytes)) {
            std::fprintf(stderr,
                         "lumetra: not recording to %s: LUMETRA_RECORD_MAX_MB=%s is not a "
                         "positive number of megabytes\n",
                         path, limit);
        } else if (!start(path, maxBytes, error)) {
            std::fprintf(stderr, "lumetra: cannot record to %s: %s\n", path, error.c_str());
        }
    }

    ~LoadAndExit() {
        Recorder& r = rec();
        // A thread that was killed while writing (Windows ends the other threads before a
        // DLL's exit code runs) may hold the lock: wait a while, then leave the file as it is.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (r.lock.try_lock()) {
                flushLocked(r);
                endLocked(r, Status::Stopped, recording::EndReason::Exit, nullptr);
                r.lock.unlock();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

LoadAndExit loadAndExit;

}  // namespace

}  // namespace lumetra::recorder
