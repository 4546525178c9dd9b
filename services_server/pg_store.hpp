#pragma once

#include "services_server/store.hpp"

namespace services {

// A store on a PostgreSQL server, by a libpq connection string ("postgresql://..." or
// "postgres://..."). Throws StoreError when it cannot connect or migrate.
std::unique_ptr<Store> open_pg_store(const std::string& conninfo);

} // namespace services
