// What the benchmarks measure of the machine and the process beside the engine's own figures.
#pragma once

#include <cstddef>

namespace lumetra::bench {

/// The process's peak resident size since the last resetPeakResident() [bytes], 0 where the
/// system does not say.
size_t peakResidentBytes();
/// Starts a new peak at the current resident size (Linux: /proc/self/clear_refs).
void resetPeakResident();
/// Bytes one thread copies per second with memcpy over buffers far larger than the caches
/// (the best of a few copies of 64 MiB, measured once per process).
double copyBytesPerSecond();

}  // namespace lumetra::bench
