# Debian packages: `mirvalo` (the game) and one per server recorded by mirvalo_server_package().
# Built with `make package` (or `cpack` in a build folder) into <build>/packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirvalo)
set(CPACK_PACKAGE_VENDOR "The Mirvalo developers")
set(CPACK_PACKAGE_CONTACT "The Mirvalo developers <dev@mirvalo.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://mirvalo.example.org)
# The libraries a package's programs link come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_MIRVALO_PACKAGE_NAME mirvalo)
# The game finds DejaVu Sans among the system's fonts and opens addresses with xdg-open.
set(CPACK_DEBIAN_MIRVALO_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_MIRVALO_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_MIRVALO_DESCRIPTION "the card game of 31, against computer players or online
Mirvalo is played with a 32-card deck: three cards in each hand and three
face up in the middle. On a turn you exchange one card with the middle,
exchange all three, pass, or knock. The lowest hand loses a life; the last
player left wins. Play against one to four computer players, or online
through a room server (package mirvalo-server).")

get_property(mirvalo_servers GLOBAL PROPERTY MIRVALO_SERVER_PACKAGES)
foreach(name IN LISTS mirvalo_servers)
    string(TOUPPER ${name} key)
    get_property(summary GLOBAL PROPERTY MIRVALO_SERVER_${name}_SUMMARY)
    get_property(description GLOBAL PROPERTY MIRVALO_SERVER_${name}_DESCRIPTION)
    get_property(control GLOBAL PROPERTY MIRVALO_SERVER_${name}_CONTROL)
    set(CPACK_DEBIAN_${key}_PACKAGE_NAME ${name})
    set(CPACK_DEBIAN_${key}_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_${key}_DESCRIPTION "${summary}\n${description}")
    set(CPACK_DEBIAN_${key}_PACKAGE_CONTROL_EXTRA "${control}")
    set(CPACK_DEBIAN_${key}_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endforeach()

set(CPACK_COMPONENTS_ALL mirvalo ${mirvalo_servers})
include(CPack)
