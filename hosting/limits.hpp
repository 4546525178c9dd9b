#pragma once

#include <cstdint>

namespace hosting {

// Raises the soft limit of open files to the hard limit (a server holds a descriptor for every
// connection); returns the soft limit then in force, 0 when it cannot be read.
std::uint64_t raise_open_file_limit();

} // namespace hosting
