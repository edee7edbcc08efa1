# SPDX-License-Identifier: MIT
# The Debian package made by `cpack -G DEB` from an installed Release build.
set(CPACK_PACKAGE_NAME vorlo)
set(CPACK_PACKAGE_VENDOR "The Vorlo developers")
set(CPACK_PACKAGE_CONTACT "The Vorlo developers <vorlo@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tile-laying colour puzzle")
# Debian wants the long description in lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Nine square tiles carry a coloured half-disc on the middle of every edge.
The player moves them with the mouse from the tray onto a three-by-three
board and turns them until every two touching half-discs show one colour.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${VORLO_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the binary links; Qt's window-system plugins are
# loaded at run time, so no linker sees them: the X11 one is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
