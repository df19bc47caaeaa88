// Timing for the benchmarks: the CPU time of the calling thread, so that the figures stay
// meaningful on a machine whose cores are shared with other work (wall time counts the time
// the thread waited for a core). Reading the clock is a system call, a fraction of a
// microsecond; cpuInterval() takes its cost off.
#pragma once

#include <time.h>

#include <algorithm>

namespace lumetra::bench {

/// CPU time of the calling thread [s].
inline double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

/// The time two back-to-back readings of cpuSeconds() measure [s] (the smallest of many).
inline double cpuClockOverhead() {
    static const double overhead = [] {
        double best = 1.0;
        for (int i = 0; i < 1000; ++i) {
            const double t0 = cpuSeconds();
            best = std::min(best, cpuSeconds() - t0);
        }
        return best;
    }();
    return overhead;
}

/// Seconds of thread CPU time since `start` (a cpuSeconds() reading), less the clock's cost.
inline double cpuInterval(double start) {
    return std::max(0.0, cpuSeconds() - start - cpuClockOverhead());
}

}  // namespace lumetra::bench
