#pragma once

#include <sys/resource.h>

namespace CpuTimeDetail {
inline double seconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace CpuTimeDetail

// CPU time of the whole process so far, all threads, user and system, in seconds.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuTimeDetail::seconds(usage);
}

// CPU time of the calling thread so far, user and system, in seconds.
inline double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return CpuTimeDetail::seconds(usage);
}
