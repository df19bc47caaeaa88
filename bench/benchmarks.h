// The benchmark functions of the scenes; bench_main.cpp registers them with their arguments,
// grouped so that scenes on the same world run one after the other and share its build.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace lumetra::bench {

/// steady/window:W/levels:L/moving:M: one player, no relight (bench_passes.cpp).
void steady(benchmark::State& bs);
/// standing/window:W/levels:L: steady, standing, with every chunk computed every pass.
void standing(benchmark::State& bs);
/// relight/window:W/levels:L/lights:N: a full relight every pass.
void relight(benchmark::State& bs);
/// walk/window:W/levels:L: walking across chunk borders, ten passes an iteration.
void walk(benchmark::State& bs);
/// players4/window:W/moving:M: four players with overlapping windows.
void players4(benchmark::State& bs);
/// walk/window:W/levels:L/record:R and players4/window:W/moving:M/record:R: the lighting run
/// through the export, recorded when R is 1.
void walkRecorded(benchmark::State& bs);
void players4Recorded(benchmark::State& bs);
/// recording: a recording (--recording FILE) replayed as a scene (bench_recording.cpp).
void replayedRecording(benchmark::State& bs, const std::string& path);
/// queries/window:W/pinned:P: getSquareLighting for every square (bench_queries.cpp).
void queries(benchmark::State& bs);
/// record/chunk/levels:L: rebuilding one chunk on the main thread (bench_record.cpp).
void recordChunk(benchmark::State& bs);
/// record/handover/window:W: stateEndUpdate with results ready.
void recordHandover(benchmark::State& bs);
/// fov/map:K: the line-of-sight sweep against libtcod (bench_fov.cpp).
void fov(benchmark::State& bs);
/// --lumetra_profile_fov=MAP,SWEEPS: the engine's sweep of fov/map:MAP alone, SWEEPS times after
/// a first one, inside profiledSweeps() (bench_fov.cpp).
int profileFov(const char* arguments);

}  // namespace lumetra::bench
