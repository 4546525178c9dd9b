# Account names and their look-alike skeletons by ICU's spoof checker: a library of its own,
# since both stores make skeletons and the PostgreSQL store is also built without the service.
# Included from service.cmake and pg_store.cmake.
if(NOT TARGET mirvalo_services_names)
    find_package(ICU REQUIRED COMPONENTS uc i18n GLOBAL)
    add_library(mirvalo_services_names STATIC ${CMAKE_CURRENT_LIST_DIR}/names.cpp)
    target_include_directories(mirvalo_services_names PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(mirvalo_services_names PRIVATE ICU::i18n ICU::uc mirvalo_warnings)
endif()
