# The PostgreSQL store on libpq, a library of its own: the service's library links it, and
# defines MIRVALO_SERVICES_POSTGRES through it so that open_store knows postgresql:// addresses.
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET GLOBAL libpq)
include(${CMAKE_CURRENT_LIST_DIR}/names.cmake)
add_library(mirvalo_services_pg STATIC ${CMAKE_CURRENT_LIST_DIR}/pg_store.cpp)
target_include_directories(mirvalo_services_pg PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(mirvalo_services_pg PUBLIC PkgConfig::LIBPQ Threads::Threads
    mirvalo_services_names PRIVATE mirvalo_warnings)
target_compile_definitions(mirvalo_services_pg INTERFACE MIRVALO_SERVICES_POSTGRES)
