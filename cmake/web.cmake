# The game as a web page: the game's libraries and the app compiled with emscripten, linked
# with the libraries scripts/web-deps.sh builds (SDL2 and its companions, freetype, SQLite).
# Header-only libraries come from the Debian packages the native build uses. The network link is
# the browser's WebSocket and the services' HTTP worker the browser's fetch (net/ and services/
# pick them by EMSCRIPTEN).
set(MIRVALO_WEB_LIBS "" CACHE PATH "the web libraries' folder (scripts/web-deps.sh --prefix)")
set(MIRVALO_WEB_EM_CACHE "" CACHE PATH "emscripten's library cache (scripts/web-deps.sh --em-cache)")
set(MIRVALO_WEB_OUTPUT "${PROJECT_SOURCE_DIR}/build/web" CACHE PATH "where the page is written")
if(NOT EXISTS "${MIRVALO_WEB_LIBS}/done")
    message(FATAL_ERROR "MIRVALO_WEB_LIBS (${MIRVALO_WEB_LIBS}) holds no web libraries: run "
                        "scripts/install-deps.sh --web, or `make web`")
endif()
if(NOT IS_DIRECTORY "${MIRVALO_WEB_EM_CACHE}")
    message(FATAL_ERROR "MIRVALO_WEB_EM_CACHE (${MIRVALO_WEB_EM_CACHE}) is no folder: run "
                        "scripts/install-deps.sh --web, or `make web`")
endif()

# emcc reads its cache from the environment: every compile and link starts with it, so that a
# build started by hand finds it too. Empty, not 0: emscripten takes any value as frozen.
set(mirvalo_emcc_env ${CMAKE_COMMAND} -E env EM_CACHE=${MIRVALO_WEB_EM_CACHE} EM_FROZEN_CACHE=
    NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${mirvalo_emcc_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${mirvalo_emcc_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${mirvalo_emcc_env})

# What emscripten's older libc++ lacks of C++20 (see web-compat/README.md).
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/web-compat)
add_compile_options(-Wno-deprecated-experimental-coroutine)

# The game catches exceptions (bad files, bad options).
# Coroutines hand over with tail calls (every current browser has them).
add_compile_options(-fexceptions -mtail-call)
add_link_options(-fexceptions -mtail-call)

# Debian's header-only libraries, without the rest of the host's /usr/include.
set(host_headers ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${host_headers})
foreach(entry fmt nlohmann CLI msgpack msgpack.hpp)
    if(NOT EXISTS /usr/include/${entry})
        message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${entry} ${host_headers}/${entry} SYMBOLIC)
endforeach()
foreach(target fmt::fmt nlohmann_json::nlohmann_json CLI11::CLI11 msgpackc-cxx)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
endforeach()
set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)

# The built archives by full path: emcc turns -lSDL2_mixer into its own port, which it would
# try to download.
set(web_lib ${MIRVALO_WEB_LIBS}/lib)
add_library(SQLite::SQLite3 INTERFACE IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${MIRVALO_WEB_LIBS}/include
    INTERFACE_LINK_LIBRARIES ${web_lib}/libsqlite3.a)
add_library(PkgConfig::MIRVALO_SDL INTERFACE IMPORTED)
set_target_properties(PkgConfig::MIRVALO_SDL PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MIRVALO_WEB_LIBS}/include/SDL2;${MIRVALO_WEB_LIBS}/include"
    INTERFACE_LINK_LIBRARIES "${web_lib}/libSDL2_ttf.a;${web_lib}/libfreetype.a;${web_lib}/libSDL2_image.a;${web_lib}/libSDL2_mixer.a;${web_lib}/libSDL2.a")

add_library(mirvalo_game STATIC)
foreach(dir engine settings texts services table players menu net art app)
    add_subdirectory(${dir})
endforeach()
