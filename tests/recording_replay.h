// Replays a recording through the 43 exports on one thread, in the recorded order, following
// the recorded hand-overs: each lighting update runs where exactly the players it lit in the
// recorded session are waiting for a pass (docs/recording.md, "Replaying"). Every answer is
// compared with the recorded one and hashed. The C++ twin of lumetra-replay: the golden
// harness runs it against every build of the library, the benchmarks time it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export_table.h"
#include "jni_test_env.h"
#include "recording_reader.h"

namespace lumetra::replay {

struct ReplayOptions {
    /// Called after every lighting update the replay ran, with its time in seconds.
    std::function<void(const RecordedCall&, double)> onLighting;
    /// Differences described in ReplayResult::notes, at most.
    size_t maxNotes = 20;
};

struct ReplayResult {
    uint64_t recordedHash = 0;    ///< the recorded answers' hash
    uint64_t answerHash = 0;      ///< the replayed answers' hash
    int64_t calls = 0;            ///< calls replayed (lighting updates included)
    int64_t queries = 0;          ///< answers hashed
    int64_t lightingUpdates = 0;  ///< lighting updates run
    double lightingSeconds = 0.0;
    int64_t answersDiffering = 0;     ///< queries that answered otherwise
    int64_t exceptionsDiffering = 0;  ///< calls that threw otherwise
    int64_t handOversDiffering = 0;   ///< stateEndUpdate calls that published otherwise
    int64_t lightingDiffering = 0;    ///< lighting updates that lit other players
    int64_t timingDiffering = 0;      ///< WaitingForMain answered otherwise (not a fault)
    int64_t updatesMoved = 0;         ///< updates run before others to follow a lighting update
    std::vector<std::string> notes;   ///< the first differences, described

    /// True when the replay followed every recorded outcome and gave every recorded answer.
    bool reproduced() const {
        return answerHash == recordedHash && answersDiffering == 0 && exceptionsDiffering == 0 &&
               handOversDiffering == 0 && lightingDiffering == 0;
    }
};

/// Replays `recording` through `exports`, with `jni` as the JNI environment. The library should
/// be as freshly loaded (a recording starts when the library is loaded).
ReplayResult replayRecording(const Recording& recording, const ExportTable& exports,
                             test::TestJni& jni, const ReplayOptions& options = {});

/// Makes the recorded call `c` through `exports` (`array` stands for its int[] argument) and
/// returns its result as a recording keeps it.
uint32_t callExport(const ExportTable& exports, JNIEnv* env, const RecordedCall& c,
                    jintArray array);

/// "0123456789abcdef"
std::string hex64(uint64_t v);

}  // namespace lumetra::replay
