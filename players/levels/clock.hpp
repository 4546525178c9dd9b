#pragma once

#include <cstdint>
#include <ctime>

namespace ki {

// The processor time this thread has used, in nanoseconds: a decision's cost on one core, which
// other programs on a busy machine do not inflate the way they do the time on the wall.
inline std::int64_t ThreadCpuNanos() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace ki
