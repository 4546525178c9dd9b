# The game service: accounts, achievements, leaderboards and usage events over HTTP. Included
# from services/CMakeLists.txt.
find_package(Boost 1.74 REQUIRED COMPONENTS system)
find_package(OpenSSL REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

set(service_dir ${CMAKE_CURRENT_LIST_DIR})
include(${service_dir}/names.cmake)
add_library(mirvalo_services_lib STATIC
    ${service_dir}/api.cpp
    ${service_dir}/auth.cpp
    ${service_dir}/open_store.cpp
    ${service_dir}/project.cpp
    ${service_dir}/rate_limit.cpp
    ${service_dir}/service.cpp
    ${service_dir}/sqlite_store.cpp
)
target_include_directories(mirvalo_services_lib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(mirvalo_services_lib
    PUBLIC mirvalo_hosting Boost::system OpenSSL::SSL OpenSSL::Crypto fmt::fmt
           nlohmann_json::nlohmann_json SQLite::SQLite3 PkgConfig::SODIUM Threads::Threads
           mirvalo_services_names
    PRIVATE mirvalo_warnings)

# The PostgreSQL store (its own library, defined by pg_store.cmake) is linked when it is there
# and the option is on; otherwise a postgresql:// address is refused with a clear message.
option(MIRVALO_WITH_POSTGRES "Build the game service's PostgreSQL store (needs libpq)" ON)
if(MIRVALO_WITH_POSTGRES AND EXISTS ${service_dir}/pg_store.cmake
   AND EXISTS ${service_dir}/pg_store.cpp)
    include(${service_dir}/pg_store.cmake)
    target_link_libraries(mirvalo_services_lib PUBLIC mirvalo_services_pg)
endif()

# GCC 12 with the sanitizers sees boost::optional in Beast's HTTP parser as maybe uninitialized
# (a false alarm inside the library).
set_source_files_properties(${service_dir}/service.cpp
    PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)

add_executable(mirvalo-services ${service_dir}/main.cpp)
target_link_libraries(mirvalo-services PRIVATE mirvalo_services_lib CLI11::CLI11 mirvalo_warnings)
target_compile_definitions(mirvalo-services PRIVATE
    MIRVALO_SOURCE_PROJECT="${CMAKE_CURRENT_SOURCE_DIR}/project.json")

# Its own Debian package, run by systemd as a system user on 127.0.0.1:27032 by default, with
# the project file beside it and its SQLite store in the unit's state folder.
include(${PROJECT_SOURCE_DIR}/packaging/server_package.cmake)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/project.json
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mirvalo/services COMPONENT mirvalo-services)
mirvalo_server_package(mirvalo-services
    LISTEN 127.0.0.1:27032
    CONF ${PROJECT_SOURCE_DIR}/packaging/server/services.conf.in
    SUMMARY "game service of Mirvalo: accounts, achievements and leaderboards"
    DESCRIPTION "Accounts, sign-in, achievements, leaderboards and usage events for
Mirvalo, the card game of 31, over HTTP/JSON (optionally TLS). Keeps its
data in SQLite under /var/lib/mirvalo-services, or in PostgreSQL with
--db. Listens on 127.0.0.1:27032 by default; the address and the options
are in /etc/mirvalo/mirvalo-services.conf.")
