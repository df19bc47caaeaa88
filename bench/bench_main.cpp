// The benchmark program: Google Benchmark's usual flags and report, followed by a summary in
// markdown: one table per benchmark family (the name without its "key:value" arguments), one
// row per argument set, one column per counter.
//
//   lumetra_bench [benchmark flags] [--lumetra_table=FILE] [--recording FILE]
//   lumetra_bench --lumetra_profile=WINDOW,LEVELS,MOVING,RELIGHT,PASSES[,PLAYERS]
//   lumetra_bench --lumetra_profile_fov=MAP,SWEEPS
//
// --lumetra_table also writes the summary to FILE. --recording FILE runs a recorded session
// (LUMETRA_RECORD) as the only scene, "recording" (bench_recording.cpp). --lumetra_profile builds
// the steady scene of PLAYERS players, 1 by default, 4 as in players4 (window side in chunks,
// levels in use, moving 0/1, a full relight every pass 0/1) and runs PASSES runs of the lighting
// thread inside profiledRuns() and nothing else, for an instruction profile of passes only:
// standing, every chunk computed; moving, the passes as they run (no chunk is steady then, but
// settled chunks' colours are taken over):
//   valgrind --tool=callgrind --toggle-collect='*profiledRuns*'
//            build/release/bench/lumetra_bench --lumetra_profile=20,8,0,0,10 --benchmark_out=FILE
// --lumetra_profile_fov=MAP,SWEEPS does the same for the engine's sweep of fov/map:MAP (after a
// first sweep that works out the step memo):
//   valgrind --tool=callgrind --toggle-collect='*profiledSweeps*'
//            build/release/bench/lumetra_bench --lumetra_profile_fov=1,10
// --benchmark_out_format=json writes every figure as JSON, as usual.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks.h"
#include "machine.h"
#include "scene.h"
#include "state/player_state.h"

namespace lumetra::bench {
namespace {

/// A benchmark name cut into its family and its arguments ("key:value" parts).
struct SplitName {
    std::string family, arguments;
};

SplitName splitName(const std::string& name) {
    SplitName s;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "manual_time" || part == "real_time") continue;
        std::string& into = part.find(':') != std::string::npos ? s.arguments : s.family;
        into += (into.empty() ? "" : "/") + part;
    }
    return s;
}

std::string formatValue(double v) {
    char text[32];
    const double a = v < 0 ? -v : v;
    if (a >= 100.0 || v == double(int64_t(v))) {
        std::snprintf(text, sizeof text, "%.0f", v);
    } else if (a >= 10.0) {
        std::snprintf(text, sizeof text, "%.1f", v);
    } else if (a >= 1.0) {
        std::snprintf(text, sizeof text, "%.2f", v);
    } else {
        std::snprintf(text, sizeof text, "%.3g", v);
    }
    return text;
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(std::string path)
        : ConsoleReporter(OO_Tabular), path_(std::move(path)) {}

    bool ReportContext(const Context& context) override {
        cpus_ = context.cpu_info.num_cpus;
        mhz_ = context.cpu_info.cycles_per_second / 1e6;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const SplitName name = splitName(run.benchmark_name());
            Family& family = familyOf(name.family);
            Row row;
            row.arguments = name.arguments.empty() ? "-" : name.arguments;
            row.label = run.report_label;
            for (const auto& [key, counter] : run.counters) {
                row.values[key] = counter.value;
                bool known = false;
                for (const std::string& c : family.columns) known = known || c == key;
                if (!known) family.columns.push_back(key);
            }
            if (run.counters.empty()) {
                row.values["time"] = run.GetAdjustedRealTime();
                row.unit = benchmark::GetTimeUnitString(run.time_unit);
                bool known = false;
                for (const std::string& c : family.columns) known = known || c == "time";
                if (!known) family.columns.push_back("time");
            }
            family.rows.push_back(row);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string summary = markdown();
        GetOutputStream() << "\n" << summary;
        if (!path_.empty()) std::ofstream(path_) << summary;
    }

private:
    struct Row {
        std::string arguments, label, unit;
        std::map<std::string, double> values;
    };
    struct Family {
        std::string name;
        std::vector<std::string> columns;
        std::vector<Row> rows;
    };

    Family& familyOf(const std::string& name) {
        for (Family& f : families_) {
            if (f.name == name) return f;
        }
        families_.push_back({name, {}, {}});
        return families_.back();
    }

    std::string markdown() const {
        std::ostringstream out;
        out << "## lumetra benchmarks\n\n"
            << cpus_ << " CPUs at " << formatValue(mhz_) << " MHz. Times are the CPU time of the\n"
            << "benchmark's thread (the main thread's and the lighting thread's work take turns "
               "on\n"
            << "it); ms, us and ns are per pass, chunk, hand-over, query or square as the column\n"
            << "says. See bench/README.md for the scenes and counters.\n";
        for (const Family& f : families_) {
            out << "\n### " << f.name << "\n\n| arguments |";
            for (const std::string& c : f.columns) out << ' ' << c << " |";
            out << "\n|---|";
            for (size_t i = 0; i < f.columns.size(); ++i) out << "---:|";
            out << '\n';
            for (const Row& r : f.rows) {
                out << "| " << r.arguments << (r.label.empty() ? "" : " (" + r.label + ")") << " |";
                for (const std::string& c : f.columns) {
                    const auto v = r.values.find(c);
                    out << ' ' << (v == r.values.end() ? "" : formatValue(v->second))
                        << (c == "time" && v != r.values.end() ? " " + r.unit : "") << " |";
                }
                out << '\n';
            }
        }
        return out.str();
    }

    std::string path_;
    int cpus_ = 0;
    double mhz_ = 0.0;
    std::vector<Family> families_;
};

/// Runs `passes` runs of the lighting thread on the scene, each followed by the main thread's
/// frame, as the steady and relight scenes do. Kept out of line for the profiler's toggle.
[[gnu::noinline]] void profiledRuns(Scene& scene, int players, int passes, bool moving,
                                    bool relight) {
    Viewer home[4];
    for (int p = 0; p < players; ++p) {
        home[p] = scene.viewer[p];
        // Standing: the cost of computing every chunk. Moving: the passes as they run.
        scene.state(p)->lighting.skipSteadyChunks = moving;
    }
    for (int k = 0; k < passes; ++k) {
        scene.light();
        for (int p = 0; moving && p < players; ++p)
            scene.viewer[p].y = home[p].y + float((k + 1) & 1);
        scene.frameAll(relight);
    }
    for (int p = 0; p < players; ++p) scene.viewer[p] = home[p];
}

int profile(const char* arguments) {
    int window = 20, levels = 8, moving = 0, relight = 0, passes = 10, players = 1;
    const int read = std::sscanf(arguments, "%d,%d,%d,%d,%d,%d", &window, &levels, &moving,
                                 &relight, &passes, &players);
    if (read < 5 || players < 1 || players > 4) {
        std::fprintf(stderr, "--lumetra_profile=WINDOW,LEVELS,MOVING,RELIGHT,PASSES[,PLAYERS]\n");
        return 2;
    }
    Scene& scene = Scene::use({window, levels, players}, {50, 30});
    profiledRuns(scene, players, passes, moving != 0, relight != 0);
    std::printf("%d runs of %d player(s), %d x %d chunks, %d levels, %lld squares\n", passes,
                players, window, window, levels, static_cast<long long>(scene.presentSquares()));
    Scene::release();
    return 0;
}

/// Registers every scene. Worlds are built once for all the scenes that use them in a row.
void registerScenes() {
    using benchmark::RegisterBenchmark;
    const auto ms = benchmark::kMillisecond, us = benchmark::kMicrosecond;
    RegisterBenchmark("fov", fov)->ArgName("map")->Arg(0)->Arg(1)->UseManualTime()->Unit(us);
    for (int64_t w : {10, 20, 25}) {
        for (int64_t l : {1, 4, 8}) {
            RegisterBenchmark("steady", steady)
                ->ArgNames({"window", "levels", "moving"})
                ->Args({w, l, 0})
                ->Args({w, l, 1})
                ->UseManualTime()
                ->Unit(ms);
            RegisterBenchmark("standing", standing)
                ->ArgNames({"window", "levels"})
                ->Args({w, l})
                ->UseManualTime()
                ->Unit(ms);
            RegisterBenchmark("relight", relight)
                ->ArgNames({"window", "levels", "lights"})
                ->Args({w, l, 10})
                ->Args({w, l, 50})
                ->Args({w, l, 200})
                ->UseManualTime()
                ->Unit(ms);
            if (l != 4) continue;
            RegisterBenchmark("queries", queries)
                ->ArgNames({"window", "pinned"})
                ->Args({w, 0})
                ->Args({w, 1})
                ->UseManualTime()
                ->Unit(ms);
        }
    }
    RegisterBenchmark("walk", walk)
        ->ArgNames({"window", "levels"})
        ->Args({10, 4})
        ->Args({20, 4})
        ->Args({25, 4})
        ->UseManualTime()
        ->Unit(ms);
    RegisterBenchmark("players4", players4)
        ->ArgNames({"window", "moving"})
        ->Args({10, 0})
        ->Args({10, 1})
        ->Args({20, 0})
        ->Args({20, 1})
        ->UseManualTime()
        ->Unit(ms);
    // What recording every call costs, off and on (the lighting run through its export).
    RegisterBenchmark("walk", walkRecorded)
        ->ArgNames({"window", "levels", "record"})
        ->Args({20, 4, 0})
        ->Args({20, 4, 1})
        ->UseManualTime()
        ->Unit(ms);
    RegisterBenchmark("players4", players4Recorded)
        ->ArgNames({"window", "moving", "record"})
        ->Args({20, 1, 0})
        ->Args({20, 1, 1})
        ->UseManualTime()
        ->Unit(ms);
    RegisterBenchmark("record/chunk", recordChunk)
        ->ArgName("levels")
        ->Arg(1)
        ->Arg(4)
        ->Arg(8)
        ->UseManualTime()
        ->Unit(us);
    RegisterBenchmark("record/handover", recordHandover)
        ->ArgName("window")
        ->Arg(10)
        ->Arg(20)
        ->Arg(25)
        ->UseManualTime()
        ->Unit(us);
}

}  // namespace
}  // namespace lumetra::bench

int main(int argc, char** argv) {
    std::string tablePath;
    std::string recording;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        static const char flag[] = "--lumetra_table=";
        static const char recordingFlag[] = "--recording=";
        static const char profileFlag[] = "--lumetra_profile=";
        static const char profileFovFlag[] = "--lumetra_profile_fov=";
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0) {
            tablePath = argv[i] + sizeof flag - 1;
        } else if (std::strncmp(argv[i], recordingFlag, sizeof recordingFlag - 1) == 0) {
            recording = argv[i] + sizeof recordingFlag - 1;
        } else if (std::strcmp(argv[i], "--recording") == 0 && i + 1 < argc) {
            recording = argv[++i];
        } else if (std::strncmp(argv[i], profileFlag, sizeof profileFlag - 1) == 0) {
            return lumetra::bench::profile(argv[i] + sizeof profileFlag - 1);
        } else if (std::strncmp(argv[i], profileFovFlag, sizeof profileFovFlag - 1) == 0) {
            return lumetra::bench::profileFov(argv[i] + sizeof profileFovFlag - 1);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // Measured before any scene, so that its buffers are not part of a scene's peak.
    lumetra::bench::copyBytesPerSecond();
    if (recording.empty()) {
        lumetra::bench::registerScenes();
    } else {
        benchmark::RegisterBenchmark(
            "recording",
            [recording](benchmark::State& bs) { lumetra::bench::replayedRecording(bs, recording); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lumetra::bench::SummaryReporter reporter(tablePath);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    lumetra::bench::Scene::release();
    return 0;
}
