# A server's Debian package: its program, a systemd unit running it as a system user of its own,
# and a default configuration in /etc/mirvalo/<name>.conf that the unit reads.
#
#   mirvalo_server_package(<target> SUMMARY <one line> DESCRIPTION <text> [LISTEN <addr:port>]
#                          [CONF <template>])
#
# CONF names the template of the configuration when the server's options want one of their own
# (default: server/server.conf.in). The target's name is the package's and the component's. packaging/cpack.cmake turns every
# server recorded here into a package of its own.
#
# Each server's folder includes this file itself: the install folders of GNUInstallDirs are
# variables of the including folder.
include(GNUInstallDirs)

function(mirvalo_server_package target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUMMARY;DESCRIPTION;LISTEN;CONF" "")
    if(NOT arg_SUMMARY OR NOT arg_DESCRIPTION)
        message(FATAL_ERROR "mirvalo_server_package(${target}): SUMMARY and DESCRIPTION are needed")
    endif()
    set(NAME ${target})
    set(USER _${target})
    set(SUMMARY "${arg_SUMMARY}")
    set(LISTEN "${arg_LISTEN}")
    if(NOT LISTEN)
        set(LISTEN 127.0.0.1:27031)
    endif()
    string(REGEX REPLACE ".*:" "" PORT "${LISTEN}")
    set(TEMPLATES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/server)
    set(CONF_TEMPLATE "${arg_CONF}")
    if(NOT CONF_TEMPLATE)
        set(CONF_TEMPLATE ${TEMPLATES}/server.conf.in)
    endif()
    set(OUT ${PROJECT_BINARY_DIR}/packaging/${NAME})

    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${NAME})
    configure_file(${TEMPLATES}/install.cmake.in ${OUT}/install.cmake @ONLY)
    install(SCRIPT ${OUT}/install.cmake COMPONENT ${NAME})
    configure_file(${TEMPLATES}/sysusers.conf.in ${OUT}/sysusers/${NAME}.conf @ONLY)
    install(FILES ${OUT}/sysusers/${NAME}.conf DESTINATION lib/sysusers.d COMPONENT ${NAME})

    # The maintainer scripts and the list of configuration files dpkg keeps across upgrades.
    set(control "")
    foreach(script postinst prerm postrm conffiles)
        configure_file(${TEMPLATES}/${script}.in ${OUT}/control/${script} @ONLY)
        list(APPEND control ${OUT}/control/${script})
    endforeach()

    set_property(GLOBAL APPEND PROPERTY MIRVALO_SERVER_PACKAGES ${NAME})
    set_property(GLOBAL PROPERTY MIRVALO_SERVER_${NAME}_SUMMARY "${arg_SUMMARY}")
    set_property(GLOBAL PROPERTY MIRVALO_SERVER_${NAME}_DESCRIPTION "${arg_DESCRIPTION}")
    set_property(GLOBAL PROPERTY MIRVALO_SERVER_${NAME}_CONTROL "${control}")
endfunction()
