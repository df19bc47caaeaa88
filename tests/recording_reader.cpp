/*
 * Decodes a binary call recording into a Recording. The input holds a magic and format version, a
 * text header of key=value lines, and then blocks of per-thread record bytes that may end with an
 * end block. parseRecording first appends each thread's blocks into one stream, then decodes each
 * stream with decodeRecord. Sequence numbers and times are deltas against the thread's previous
 * record, so each stream is read from its start. All calls are finally sorted by sequence number
 * into one order. hashAnswer and answerHash fold query answers into a hash, and describe prints a
 * call as text.
 */
#include "recording_reader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace lumetra::replay {

namespace {

using recording::Method;

/// Reads numbers from a range of bytes; any read past the end marks the reader failed.
class Bytes {
public:
    // Holds only pointers into the caller's bytes, which must outlive the reader.
    Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    bool failed() const { return failed_; }
    bool atEnd() const { return p_ >= end_; }
    size_t left() const { return size_t(end_ - p_); }

    // Past the end, it returns 0 and sets the failure flag instead of reading, so a whole record
    // can be decoded and checked once.
    uint8_t byte() {
        if (p_ >= end_) {
            failed_ = true;
            return 0;
        }
        return *p_++;
    }
    // Little-endian base 128, seven bits per byte, with the high bit set on all but the last;
    // bytes 0x96 0x01 give 0x16 | 1 << 7 = 150. Ten continuation bytes in a row mark the reader
    // failed.
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = byte();
            v |= uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        failed_ = true;
        return v;
    }
    // Four bytes, least significant first; float arguments and results arrive this way as raw
    // bits.
    uint32_t u32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(byte()) << (8 * k);
        return v;
    }
    int32_t int32() { return recording::unzigzag32(uint32_t(varint())); }
    // On a short buffer it also jumps to the end, so atEnd() stops any loop that would read on.
    const uint8_t* take(size_t n) {
        if (left() < n) {
            failed_ = true;
            p_ = end_;
            return nullptr;
        }
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool failed_ = false;
};

/// One thread's records, decoded in the order they were written.
struct ThreadStream {
    // All record bytes of one thread, appended block by block before any decoding starts.
    std::vector<uint8_t> bytes;
};

// Decodes the next record of one thread into c. The first byte carries the method id under
// METHOD_MASK plus the threw and sequence flags. lastSeq and lastLong carry the delta bases from
// record to record.
bool decodeRecord(Bytes& in, uint32_t thread, uint64_t& lastSeq, int64_t& lastLong, RecordedCall& c,
                  std::string& error) {
    const uint8_t first = in.byte();
    const int id = first & recording::METHOD_MASK;
    if (id >= recording::METHOD_COUNT) {
        error = "unknown method id " + std::to_string(id);
        return false;
    }
    c = RecordedCall{};
    c.method = Method(id);
    c.thread = thread;
    c.threw = (first & recording::FLAG_THREW) != 0;
    // Without the sequence flag, a record directly follows its predecessor; after seq 10, a
    // flagged delta of 5 gives 15, and an unflagged record gives 11.
    lastSeq += (first & recording::FLAG_SEQUENCE) != 0 ? in.varint() : 1;
    c.seq = lastSeq;
    const recording::MethodInfo& info = recording::info(c.method);
    // The argument letters drive the layout: 'i' and 'a' are zigzag varints, 'f' raw 32-bit words
    // kept as bits in args, 'z' one byte, and 'j' goes to c.time instead of args.
    for (const char* a = info.arguments; *a != '\0'; ++a) {
        switch (*a) {
            case 'i':
            case 'a':
                c.args[c.argCount++] = in.int32();
                break;
            case 'f':
                c.args[c.argCount++] = int32_t(in.u32());
                break;
            case 'z':
                c.args[c.argCount++] = in.byte();
                break;
            case 'j':
                // Each long is a delta against the thread's previous long, added as unsigned so
                // that a wrap stays defined.
                lastLong =
                    int64_t(uint64_t(lastLong) + uint64_t(recording::unzigzag64(in.varint())));
                c.time = lastLong;
                break;
        }
    }
    // Results are kept as unsigned bits; an 'i' result is zigzag-decoded and then reinterpreted.
    switch (info.result) {
        case 'z':
            c.result = in.byte();
            break;
        case 'i':
            c.result = uint32_t(in.int32());
            break;
        case 'f':
            c.result = in.u32();
            break;
        default:
            break;
    }
    // A lighting run also records its end sequence as a delta, a finished byte, and a count stored
    // minus one.
    if (c.method == Method::DoLightingUpdateNew) {
        c.seqEnd = c.seq + in.varint();
        c.finished = in.byte();
        c.count = uint32_t(in.varint()) + 1;
    }
    // Only a query that succeeded and answered true carries a hash of the array it filled.
    if (c.method == Method::getSquareLighting && !c.threw && c.result != 0) {
        c.hasSquareHash = true;
        c.squareHash = in.u32();
    }
    if (c.method == Method::stateEndUpdate) c.handOver = recording::HandOver(in.byte());
    if (c.threw) {
        c.thrown = recording::Thrown(in.byte());
        const size_t length = size_t(in.varint());
        const uint8_t* text = in.take(length);
        if (text != nullptr) c.message.assign(reinterpret_cast<const char*>(text), length);
    }
    // Overruns are checked only here, after every field, because Bytes returns zeros rather than
    // stopping.
    if (in.failed()) {
        error = "a record of thread " + std::to_string(thread) + " is cut short";
        return false;
    }
    return true;
}

}  // namespace

// The first matching key wins, so a repeated key keeps its earliest value.
std::string Recording::headerValue(const std::string& key) const {
    for (const auto& [k, v] : header) {
        if (k == key) return v;
    }
    return "";
}

// Only hashed query methods count. A thrown query hashes its exception kind, and boolean results
// are reduced to 0 or 1, so any non-zero byte hashes as true.
void hashAnswer(recording::AnswerHash& hash, const RecordedCall& c) {
    if (!recording::isHashedQuery(c.method)) return;
    if (c.threw) {
        hash.threw(c.method, c.thrown);
        return;
    }
    uint32_t value = c.result;
    if (recording::info(c.method).result == 'z') value = value != 0 ? 1 : 0;
    hash.answered(c.method, value, c.hasSquareHash, c.squareHash);
}

// Folds in the order of calls, which is sequence order once parseRecording has sorted them.
uint64_t Recording::answerHash() const {
    recording::AnswerHash hash;
    for (const RecordedCall& c : calls) hashAnswer(hash, c);
    return hash.value();
}

// Walks the argument letters as decodeRecord does; k advances only for values kept in args, while
// a 'j' prints the call's time.
std::string describe(const RecordedCall& c) {
    const recording::MethodInfo& info = recording::info(c.method);
    std::string text = info.name;
    text += '(';
    int k = 0;
    for (const char* a = info.arguments; *a != '\0'; ++a) {
        if (a != info.arguments) text += ", ";
        char value[32];
        switch (*a) {
            case 'f':
                std::snprintf(value, sizeof value, "%g", double(c.floatArg(k++)));
                break;
            case 'z':
                std::snprintf(value, sizeof value, "%s", c.args[k++] != 0 ? "true" : "false");
                break;
            case 'j':
                std::snprintf(value, sizeof value, "%lld", static_cast<long long>(c.time));
                break;
            default:
                std::snprintf(value, sizeof value, "%d", c.args[k++]);
                break;
        }
        text += value;
    }
    return text + ')';
}

bool parseRecording(const std::vector<uint8_t>& bytes, Recording& out, std::string& error) {
    // Resets out first, so a failed parse never leaves calls from an earlier recording behind.
    out = Recording{};
    Bytes in(bytes.data(), bytes.size());
    const uint8_t* magic = in.take(4);
    if (magic == nullptr || !std::equal(magic, magic + 4, recording::MAGIC)) {
        error = "not a lumetra recording (no LREC at its start)";
        return false;
    }
    // The version is two bytes, low byte first.
    const uint8_t low = in.byte();
    out.version = uint16_t(low | (in.byte() << 8));
    if (out.version != recording::FORMAT_VERSION) {
        error = "recording format " + std::to_string(out.version) + "; this reader knows " +
                std::to_string(recording::FORMAT_VERSION);
        return false;
    }
    const size_t textLength = size_t(in.varint());
    const uint8_t* text = in.take(textLength);
    if (text == nullptr) {
        error = "the header is cut short";
        return false;
    }
    std::string line;
    // A newline ends each header line, and text after the last newline is dropped. A line without
    // '=' is skipped, and the first '=' splits key from value, so a value may contain '='.
    for (size_t i = 0; i < textLength; ++i) {
        if (text[i] != '\n') {
            line += char(text[i]);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out.header.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        line.clear();
    }

    std::vector<ThreadStream> streams;
    // Blocks are read until an end block or the end of the data; without an end block, the parse
    // still succeeds with ended false.
    while (!in.atEnd()) {
        const uint8_t tag = in.byte();
        if (tag == recording::BLOCK_END) {
            out.ended = true;
            out.endReason = recording::EndReason(in.byte());
            break;
        }
        if (tag != recording::BLOCK_RECORDS) {
            error = "unknown block tag " + std::to_string(tag);
            return false;
        }
        const uint64_t thread = in.varint();
        const uint64_t length = in.varint();
        // A failed varint or a thread number above 4096 is handled like a truncated block, which
        // also bounds the resize below.
        const uint8_t* data = in.failed() || thread > 4096 ? nullptr : in.take(size_t(length));
        if (data == nullptr) {
            out.cutShort = true;  // the writer died in the middle of this block
            break;
        }
        // Thread numbers index streams directly, so a gap leaves an empty stream that still counts
        // in threads.
        if (streams.size() <= thread) streams.resize(size_t(thread) + 1);
        streams[size_t(thread)].bytes.insert(streams[size_t(thread)].bytes.end(), data,
                                             data + length);
    }
    out.threads = int(streams.size());
    for (size_t t = 0; t < streams.size(); ++t) {
        Bytes records(streams[t].bytes.data(), streams[t].bytes.size());
        uint64_t lastSeq = 0;
        int64_t lastLong = 0;
        while (!records.atEnd()) {
            RecordedCall c;
            // Any record that fails to decode aborts the whole parse with that record's error.
            if (!decodeRecord(records, uint32_t(t), lastSeq, lastLong, c, error)) return false;
            out.calls.push_back(std::move(c));
        }
    }
    // Sequence numbers are unique: a plain sort (stable_sort's buffer would come from the nothrow
    // operator new, which the leak test's own operator delete does not pair with).
    std::sort(out.calls.begin(), out.calls.end(),
              [](const RecordedCall& a, const RecordedCall& b) { return a.seq < b.seq; });
    return true;
}

bool readRecording(const std::string& path, Recording& out, std::string& error) {
    // Binary mode keeps the bytes unchanged; the whole file is read into memory before parsing.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    return parseRecording(bytes, out, error);
}

}  // namespace lumetra::replay
