// lumetra_golden: plays the golden scenario against a built library and writes its hashes.
//
//   lumetra_golden --library <liblumetra64.so | lumetra64.dll | lumetra32.dll> --output <file>
//   lumetra_golden --library <library> --replay <recording> --output <file>
//
// With --replay it replays a recording (LUMETRA_RECORD) through the library's exports instead,
// following the recorded hand-overs, and writes the hash of every answer ("replay <hash>",
// "total <hash>"); it fails when the replay could not follow the recording or answered
// otherwise than the recorded session.
//
// The scenario runs twice in one process (with destroy in between); both runs must agree. The
// output file holds one "<label> <hash>" line per checkpoint and player, then "total <hash>";
// lines starting with '#' describe the build and are not compared.
#include <cstdio>
#include <cstring>
#include <string>

#include "golden_scenario.h"
#include "jni_test_env.h"
#include "library_exports.h"
#include "recording_reader.h"
#include "recording_replay.h"

namespace {

std::string buildDescription() {
    std::string text;
#if defined(_WIN64)
    text = "x86-64 Windows DLL";
#elif defined(_WIN32)
    text = "x86 Windows DLL";
#elif defined(__x86_64__)
    text = "x86-64 Linux shared library";
#elif defined(__i386__)
    text = "x86 Linux shared library";
#else
    text = "shared library";
#endif
#if defined(__clang__)
    text += ", driver built by clang " __clang_version__;
#elif defined(__GNUC__)
    text += ", driver built by GCC " __VERSION__;
#endif
    return text;
}

int usage() {
    std::fprintf(stderr,
                 "usage: lumetra_golden --library <path> [--replay <recording>] "
                 "[--output <file>]\n");
    return 2;
}

bool writeFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "lumetra_golden: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

/// Replays `path` through the loaded library; the hash of its answers goes to `output`.
int replay(const std::string& library, const lumetra::golden::LibraryExports& exports,
           const std::string& path, const std::string& output) {
    lumetra::replay::Recording recording;
    std::string error;
    if (!lumetra::replay::readRecording(path, recording, error)) {
        std::fprintf(stderr, "lumetra_golden: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    lumetra::test::TestJni jni;
    const lumetra::replay::ReplayResult r =
        lumetra::replay::replayRecording(recording, exports, jni);
    const std::string hash = lumetra::replay::hex64(r.answerHash);
    std::printf(
        "%s: %lld calls, %lld answers, %lld lighting updates (%.1f ms), %lld updates "
        "moved\n",
        path.c_str(), static_cast<long long>(r.calls), static_cast<long long>(r.queries),
        static_cast<long long>(r.lightingUpdates), r.lightingSeconds * 1e3,
        static_cast<long long>(r.updatesMoved));
    for (const std::string& note : r.notes) std::fprintf(stderr, "  %s\n", note.c_str());
    const std::string text =
        "# lumetra replay results\n# " + library + "\n# " + buildDescription() + "\n# recording " +
        recording.headerValue("version") + ", " + recording.headerValue("build") + "\nreplay " +
        hash + "\ntotal " + hash + "\n";
    std::fputs(text.c_str(), stdout);
    if (!output.empty() && !writeFile(output, text)) return 1;
    if (!r.reproduced()) {
        std::fprintf(stderr,
                     "lumetra_golden: the replay did not follow the recording: %lld answers, "
                     "%lld exceptions, %lld hand-overs and %lld lighting updates differ "
                     "(recorded answers %s, replayed %s)\n",
                     static_cast<long long>(r.answersDiffering),
                     static_cast<long long>(r.exceptionsDiffering),
                     static_cast<long long>(r.handOversDiffering),
                     static_cast<long long>(r.lightingDiffering),
                     lumetra::replay::hex64(r.recordedHash).c_str(), hash.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library;
    std::string output;
    std::string recording;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            library = argv[++i];
        } else if (std::strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
            recording = argv[++i];
        } else if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else {
            return usage();
        }
    }
    if (library.empty()) return usage();

    lumetra::golden::LibraryExports exports;
    std::string error;
    if (!lumetra::golden::loadLibraryExports(library, exports, error)) {
        std::fprintf(stderr, "lumetra_golden: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d exports resolved\n", library.c_str(), lumetra::golden::exportCount());
    if (!recording.empty()) return replay(library, exports, recording, output);

    const lumetra::golden::GoldenResult first = lumetra::golden::runGoldenScenario(exports);
    const lumetra::golden::GoldenResult second = lumetra::golden::runGoldenScenario(exports);

    std::string text =
        "# lumetra golden results\n# " + library + "\n# " + buildDescription() + "\n";
    for (const auto& line : first.lines) {
        text += line.label + " " + lumetra::golden::hex(line.hash) + "\n";
    }
    text += "total " + lumetra::golden::hex(first.total) + "\n";
    std::fputs(text.c_str(), stdout);
    std::printf("%lld queries per run\n", static_cast<long long>(first.queries));

    int status = 0;
    if (!first.exceptions.empty() || !second.exceptions.empty()) {
        std::fprintf(stderr, "lumetra_golden: the library threw Java exceptions:\n");
        for (const auto& e : first.exceptions) std::fprintf(stderr, "  %s\n", e.c_str());
        status = 1;
    }
    if (second.total != first.total) {
        std::fprintf(stderr,
                     "lumetra_golden: a second run in the same process gave total %s "
                     "instead of %s (state survived destroy, or results depend on "
                     "something but the calls)\n",
                     lumetra::golden::hex(second.total).c_str(),
                     lumetra::golden::hex(first.total).c_str());
        status = 1;
    }
    if (!output.empty() && !writeFile(output, text)) return 1;
    return status;
}
