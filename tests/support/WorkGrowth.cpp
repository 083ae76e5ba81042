#include "support/WorkGrowth.h"

#include <algorithm>
#include <ctime>
#include <limits>

double ThreadCpuSeconds(const std::function<void()>& work) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

double WorkPerUnitGrowth(const std::function<void()>& small, const std::function<void()>& large,
                         size_t factor) {
    // One unmeasured run of each first, so that what a first run pays once
    // (fresh memory, filling the caches) counts in neither measurement.
    small();
    large();
    double smallWork = std::numeric_limits<double>::infinity();
    double largeWork = std::numeric_limits<double>::infinity();
    // The least of five alternating trials: a busy moment of the machine
    // spoils one trial, not the figure.
    for (int trial = 0; trial < 5; ++trial) {
        smallWork = std::min(smallWork, ThreadCpuSeconds([&] {
                                 for (size_t run = 0; run < factor; ++run)
                                     small();
                             }));
        largeWork = std::min(largeWork, ThreadCpuSeconds(large));
    }
    // The clock counts nanoseconds; a trial too short to measure counts as one microsecond.
    return largeWork / std::max(smallWork, 1e-6);
}
