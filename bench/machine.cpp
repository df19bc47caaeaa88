/*
 * Reads the process's peak resident size from Linux /proc files and measures single-thread memcpy
 * bandwidth once per process; without /proc the peak reads 0 and the reset does nothing.
 */
#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "stopwatch.h"

namespace lumetra::bench {

size_t peakResidentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    size_t kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // Stops at the VmHWM line (kB); if none matches, kb stays 0 and so does the result.
        if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb * 1024;
}

void resetPeakResident() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) return;
    // Writing 5 to clear_refs resets the peak resident size to the current one.
    std::fputs("5", refs);
    std::fclose(refs);
}

double copyBytesPerSecond() {
    static const double rate = [] {
        const size_t bytes = size_t(64) << 20;
        std::vector<char> from(bytes, 1), to(bytes, 0);
        double best = 1e9;
        for (int k = 0; k < 5; ++k) {
            const double t0 = cpuSeconds();
            std::memcpy(to.data(), from.data(), bytes);
            best = std::min(best, cpuSeconds() - t0);
            from[size_t(k)] = to[bytes - 1 - size_t(k)];  // keeps the copies from being dropped
        }
        // The fastest of five copies sets the rate: 64 MiB in 10 ms gives about 6.7e9 bytes per
        // second.
        return double(bytes) / best;
    }();
    return rate;
}

}  // namespace lumetra::bench
