/*
 * Lifts the soft descriptor limit to the hard one and reads it back, so a refused change reports
 * the old value.
 */
#include "hosting/limits.hpp"

#include <sys/resource.h>

namespace hosting {

std::uint64_t raise_open_file_limit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    if (rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    return rl.rlim_cur;
}

} // namespace hosting
