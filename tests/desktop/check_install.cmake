# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, or unpacks the Debian package, then
# checks that exactly the expected files are there and that the validators accept them.
#   -DROOT=<scratch folder> -DEXPECTED=<file|file|...> (relative to the prefix, or to the
#   package's root) -DAPP_ID= -DVERSION=
#   -DDESKTOP_FILE_VALIDATE= -DAPPSTREAMCLI= and either -DBUILD_DIR= or -DPACKAGE=
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${status}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}")
string(REPLACE "|" ";" expected "${EXPECTED}")

if(DEFINED PACKAGE)
  run(dpkg-deb -x "${PACKAGE}" "${ROOT}")
  set(prefix "${ROOT}/usr")
  run(dpkg-deb -f "${PACKAGE}" Package Version Section Depends Recommends)
  set(control "${run_output}")
  message(STATUS "control fields:\n${control}")
  foreach(want "Package: vorlo" "Version: ${VERSION}" "Section: games" "libqt6widgets6" "qt6-qpa-plugins" "libc6"
               "Recommends: qt6-wayland")
    string(FIND "${control}" "${want}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the package's control fields lack \"${want}\"")
    endif()
  endforeach()
  # A sanitized build would drag its runtime in; the package must come from a plain one.
  if(control MATCHES "libasan|libubsan|liblsan|libtsan")
    message(FATAL_ERROR "the package depends on a sanitizer runtime")
  endif()
else()
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${ROOT}")
  set(prefix "${ROOT}")
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  message(FATAL_ERROR "installed files differ\n  unexpected: ${extra}\n  missing: ${missing}")
endif()

set(desktop "${prefix}/share/applications/${APP_ID}.desktop")
set(metainfo "${prefix}/share/metainfo/${APP_ID}.metainfo.xml")
run(${DESKTOP_FILE_VALIDATE} "${desktop}")
if(run_output)
  message(FATAL_ERROR "desktop-file-validate complains:\n${run_output}")
endif()
run(${APPSTREAMCLI} validate --no-net --pedantic "${metainfo}")
set(notes_output "${run_output}")
message(STATUS "${notes_output}")
# The developer is named twice: <developer> for validators that know it, and the older
# <developer_name> for those that read only that. A validator that knows the newer tag
# notes the older one as deprecated; one that does not, notes the newer as unknown. Which
# of the two this one is, it says itself: it overrides only the tags it knows.
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --override=developer-name-tag-deprecated=info
                        "${metainfo}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if("${out}${err}" MATCHES "'developer-name-tag-deprecated' is not recognized")
  set(developer_note "unknown-tag developer")
elseif(status EQUAL 0)
  set(developer_note "developer-name-tag-deprecated")
else()
  message(FATAL_ERROR "appstreamcli cannot say whether it knows the developer tag (${status}):\n${out}${err}")
endif()
# Nothing but what is known and kept: the id's capitals, which every name of the
# program shares, and that one note on the developer's name.
string(REGEX MATCHALL "(^|\n)[EWIP]: [^\n]*" notes "${notes_output}")
foreach(note IN LISTS notes)
  string(STRIP "${note}" note)
  if(NOT note MATCHES "^P: ${APP_ID}:[0-9]+: cid-contains-uppercase-letter ${APP_ID}$"
     AND NOT note MATCHES "^I: ${APP_ID}:[0-9]+: ${developer_note}$")
    message(FATAL_ERROR "appstreamcli notes what is not accepted here: ${note}")
  endif()
endforeach()

# The three names of the program must agree: desktop entry, AppStream component, icon.
file(READ "${desktop}" entry)
file(READ "${metainfo}" component)
foreach(want "Icon=${APP_ID}\n" "Name=Vorlo\n" "Categories=Game;LogicGame;\n")
  string(FIND "${entry}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks \"${want}\"")
  endif()
endforeach()
foreach(want "<id>${APP_ID}</id>" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
             "<release version=\"${VERSION}\"")
  string(FIND "${component}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the AppStream data lack \"${want}\"")
  endif()
endforeach()
