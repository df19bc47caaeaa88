// lumetra_golden: plays the golden scenario against a built library and writes its hashes.
//
//   lumetra_golden --library <liblumetra64.so | lumetra64.dll | lumetra32.dll> --output <file>
//
// The scenario runs twice in one process (with destroy in between); both runs must agree. The
// output file holds one "<label> <hash>" line per checkpoint and player, then "total <hash>";
// lines starting with '#' describe the build and are not compared.
#include <cstdio>
#include <cstring>
#include <string>

#include "golden_scenario.h"
#include "library_exports.h"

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
    std::fprintf(stderr, "usage: lumetra_golden --library <path> [--output <file>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            library = argv[++i];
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
    if (!output.empty()) {
        FILE* f = std::fopen(output.c_str(), "wb");
        if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
            std::fprintf(stderr, "lumetra_golden: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    return status;
}
