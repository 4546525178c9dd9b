# The app as a web page in MIRVALO_WEB_OUTPUT: index.html, mirvalo.js, mirvalo.wasm,
# mirvalo.data (the font and the shipped pages, loaded into the page's file system) and pages/.
add_executable(mirvalo main.cpp app_setup.cpp)
target_link_libraries(mirvalo PRIVATE mirvalo_scenes mirvalo_services_client mirvalo_engine_sdl
    mirvalo_art CLI11::CLI11 mirvalo_warnings)
target_compile_definitions(mirvalo PRIVATE MIRVALO_SOURCE_PAGES="/pages")
set_target_properties(mirvalo PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${MIRVALO_WEB_OUTPUT})

set(dejavu /usr/share/fonts/truetype/dejavu)
foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
    if(NOT EXISTS ${dejavu}/${font})
        message(FATAL_ERROR "${dejavu}/${font} is missing: run scripts/install-deps.sh")
    endif()
endforeach()
target_link_options(mirvalo PRIVATE
    -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=0
    # SDL's sound starts the page's audio at the first tap or key with these; in a file, so
    # that no shell reads their '$' as a variable.
    @${CMAKE_CURRENT_BINARY_DIR}/sound-functions.rsp
    -sEXPORTED_RUNTIME_METHODS=FS
    -lidbfs.js
    # Where the desktop finds them, so that the font lookup is the same.
    "SHELL:--preload-file ${dejavu}/DejaVuSans.ttf@${dejavu}/DejaVuSans.ttf"
    "SHELL:--preload-file ${dejavu}/DejaVuSans-Bold.ttf@${dejavu}/DejaVuSans-Bold.ttf"
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/pages@/pages")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sound-functions.rsp
     "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]\n")
set_property(TARGET mirvalo APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/pages)
# The shipped pages beside the game's page too, for the browser to open in a tab.
add_custom_command(TARGET mirvalo POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/pages ${MIRVALO_WEB_OUTPUT}/pages)
configure_file(web/index.html ${MIRVALO_WEB_OUTPUT}/index.html COPYONLY)
