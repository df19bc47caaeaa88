// Reads a recording (src/native/recording_format.h, docs/recording.md) back into the calls it
// holds, in the order they were made: the golden harness and the benchmarks replay it, the
// unit tests check what the recorder wrote.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "native/recording_format.h"

namespace lumetra::replay {

/// One recorded call.
struct RecordedCall {
    recording::Method method = recording::Method::WaitingForMain;
    uint32_t thread = 0;  ///< the calling thread's number in the file
    uint64_t seq = 0;     ///< its place among every thread's calls
    /// The arguments in order: ints as they are, floats as their bits, booleans as the raw
    /// byte, an int[] as its length (-1 for null). A long is in `time`.
    int32_t args[12] = {};
    int argCount = 0;
    int64_t time = 0;
    /// The result: a boolean's raw byte, an int, or a float's bits (0 for void).
    uint32_t result = 0;
    bool hasSquareHash = false;  ///< a getSquareLighting that answered true
    uint32_t squareHash = 0;
    recording::HandOver handOver = recording::HandOver::Waited;  ///< stateEndUpdate
    bool threw = false;
    recording::Thrown thrown = recording::Thrown::Other;
    std::string message;
    // DoLightingUpdateNew
    uint64_t seqEnd = 0;   ///< sequence number after the update: its calls ran before it
    uint8_t finished = 0;  ///< bit i: the update lit player i
    uint32_t count = 1;    ///< updates this record stands for (a run that finished nothing)

    float floatArg(int i) const { return recording::bitsFloat(uint32_t(args[i])); }
};

struct Recording {
    uint16_t version = 0;
    std::vector<std::pair<std::string, std::string>> header;  ///< key=value lines, in order
    std::vector<RecordedCall> calls;                          ///< in sequence order
    bool ended = false;                                       ///< an end block was found
    recording::EndReason endReason = recording::EndReason::Stopped;
    bool cutShort = false;  ///< the file ends inside a block: the process died while writing
    int threads = 0;

    std::string headerValue(const std::string& key) const;
    /// FNV-1a 64 of the recorded answers of every query (recording::AnswerHash): what a
    /// replay's answers must hash to.
    uint64_t answerHash() const;
};

/// Reads `path`; false with `error` when it is not a recording this reader understands.
bool readRecording(const std::string& path, Recording& out, std::string& error);
bool parseRecording(const std::vector<uint8_t>& bytes, Recording& out, std::string& error);

/// The answer hash of one recorded call (only isHashedQuery methods are fed).
void hashAnswer(recording::AnswerHash& hash, const RecordedCall& call);

/// "name(a, b, c)" for messages.
std::string describe(const RecordedCall& call);

}  // namespace lumetra::replay
