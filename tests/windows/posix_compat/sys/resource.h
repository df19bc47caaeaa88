// Compile-only stand-ins, for the Windows build of the unit suite, of the POSIX address-space
// limit that one Linux test uses (Windows has no RLIMIT_AS): setrlimit always fails. The test
// that needs it is excluded from the Windows runs (LUMETRA_WINDOWS_EXCLUDED_TESTS).
#pragma once

#include <errno.h>
#include <unistd.h>

typedef unsigned long long rlim_t;
struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
#define RLIMIT_AS 9

static inline int setrlimit(int, const struct rlimit*) {
    errno = ENOSYS;
    return -1;
}

#ifndef _SC_PAGESIZE
#define _SC_PAGESIZE 30
static inline long sysconf(int) { return 4096; }
#endif
