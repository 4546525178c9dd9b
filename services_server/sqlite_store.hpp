#pragma once

#include "services_server/store.hpp"

namespace services {

// A store in one SQLite file: WAL, synchronous FULL (a commit is on disk before the call
// returns), a busy timeout so that a second process on the file waits instead of failing.
std::unique_ptr<Store> open_sqlite_store(const std::string& path);

} // namespace services
