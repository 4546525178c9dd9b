/*
 * Chooses the store by how its address begins. The "sqlite:" prefix is cut off and the rest taken
 * as a file path, while a PostgreSQL address is passed on whole; an address of another form throws
 * StoreError.
 */
#include "services_server/sqlite_store.hpp"
#include "services_server/store.hpp"

#ifdef MIRVALO_SERVICES_POSTGRES
#include "services_server/pg_store.hpp"
#endif

namespace services {

std::unique_ptr<Store> open_store(const std::string& address) {
    const std::string_view a = address;
    if (a.starts_with("sqlite:")) {
        const auto path = address.substr(7);
        if (path.empty()) throw StoreError("sqlite: needs a file, as in sqlite:services.db");
        return open_sqlite_store(path);
    }
    if (a.starts_with("postgresql://") || a.starts_with("postgres://")) {
#ifdef MIRVALO_SERVICES_POSTGRES
        return open_pg_store(address);
#else
        throw StoreError("PostgreSQL support is not built in");
#endif
    }
    throw StoreError("a store address begins with sqlite:, postgresql:// or postgres://");
}

} // namespace services
