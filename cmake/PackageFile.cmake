# SPDX-License-Identifier: MIT
# The Debian package that the test build checks, built by scripts/package. A value
# that is not one existing .deb would fail every package test with a message that
# names something else, so configuring stops at once on it, before anything is looked for.
set(VORLO_PACKAGE_FILE "" CACHE FILEPATH "A Debian package of this version, built by scripts/package, to check")
if(NOT VORLO_PACKAGE_FILE STREQUAL "")
  set(got "${VORLO_PACKAGE_FILE}")
  if(got MATCHES ";" OR NOT got MATCHES "\\.deb$" OR NOT IS_ABSOLUTE "${got}" OR NOT EXISTS "${got}"
     OR IS_DIRECTORY "${got}")
    # One line, whatever it holds: output captured by mistake is what it most often is.
    string(REPLACE "\\" "\\\\" got "${got}")
    string(REPLACE "\n" "\\n" got "${got}")
    string(REPLACE "\r" "\\r" got "${got}")
    message(FATAL_ERROR " VORLO_PACKAGE_FILE is not one existing .deb file: \"${got}\"")
  endif()
  unset(got)
endif()
