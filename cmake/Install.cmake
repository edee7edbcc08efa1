# SPDX-License-Identifier: MIT
# The program as a desktop application: its identity, icons, desktop entry, AppStream data and install rules.
include(GNUInstallDirs)

# One id names the desktop entry, the AppStream component, the icon and the running window.
set(VORLO_APP_ID "io.github.vorlo.Vorlo")
set(VORLO_RELEASE_DATE "2026-12-18")
set(VORLO_HOMEPAGE "https://github.com/vorlo/vorlo")
set(VORLO_HOMEPAGE_RAW "https://raw.githubusercontent.com/vorlo/vorlo/v${PROJECT_VERSION}")

set(VORLO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${VORLO_GENERATED_DIR}/app/AppInfo.h CONTENT [[
// SPDX-License-Identifier: MIT
// The program's identity as the build defines it.
#pragma once

constexpr const char* AppId = "@VORLO_APP_ID@";
constexpr const char* AppVersion = "@PROJECT_VERSION@";
]] @ONLY)
target_include_directories(vorlo PRIVATE ${VORLO_GENERATED_DIR})

configure_file(data/app.desktop.in ${VORLO_GENERATED_DIR}/${VORLO_APP_ID}.desktop @ONLY)
configure_file(data/app.metainfo.xml.in ${VORLO_GENERATED_DIR}/${VORLO_APP_ID}.metainfo.xml @ONLY)

# The icon theme files come from the program's own drawing, so they never drift from it.
add_executable(vorlo_make_icons tools/make_icons.cpp)
target_link_libraries(vorlo_make_icons PRIVATE vorlo_artwork Qt6::Gui)
set(VORLO_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(VORLO_ICON_SIZES 16 32 48 64 128 256)
set(VORLO_ICON_FILES ${VORLO_ICON_DIR}/scalable/apps/${VORLO_APP_ID}.svg)
foreach(size IN LISTS VORLO_ICON_SIZES)
  list(APPEND VORLO_ICON_FILES ${VORLO_ICON_DIR}/${size}x${size}/apps/${VORLO_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${VORLO_ICON_FILES}
  # The tool is built with the sanitizers in a test build; Qt's caches are no leak of ours.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:vorlo_make_icons> ${VORLO_ICON_DIR} ${VORLO_APP_ID}
  DEPENDS vorlo_make_icons
  COMMENT "Drawing the icon theme files")
add_custom_target(vorlo_icons ALL DEPENDS ${VORLO_ICON_FILES})
# The window's own sizes come from the same drawing, built into the program.
set(VORLO_WINDOW_ICON_SOURCE ${VORLO_GENERATED_DIR}/artwork/WindowIcon.cpp)
add_custom_command(OUTPUT ${VORLO_WINDOW_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:vorlo_make_icons> --window-icon ${VORLO_WINDOW_ICON_SOURCE}
  DEPENDS vorlo_make_icons
  COMMENT "Drawing the window's icon")
target_sources(vorlo PRIVATE ${VORLO_WINDOW_ICON_SOURCE})

install(TARGETS vorlo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VORLO_GENERATED_DIR}/${VORLO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORLO_GENERATED_DIR}/${VORLO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${VORLO_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/data/vorlo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
