#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page renders without a warning and says what a user of this version needs.
#   manual_test.sh PAGE VERSION
set -euo pipefail
page=$1
version=$2
# The settings lintian checks manual pages with.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man warns:"; echo "$warnings"; exit 1; }
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)

failed=0
# What the page says, not how a groff release lays it out: indents differ between releases,
# and a gap may come out of col as a tab.
expect() { grep -qE "$1" <<<"$text" || { echo "the manual page lacks: $1"; failed=1; }; }
for section in NAME SYNOPSIS DESCRIPTION 'HOW TO PLAY' OPTIONS 'EXIT STATUS' ENVIRONMENT FILES; do
  expect "^$section\$"
done
# Every way to play has its own part.
for way in Mouse Keys Touch 'Screen reader' 'Colour marks'; do
  expect "^[[:blank:]]+$way\$"
done
expect "^[[:blank:]]+vorlo - "
expect "^[[:blank:]]+vorlo --help\$"
expect "^[[:blank:]]+vorlo --version\$"
expect "vorlo ${version//./\\.}"
for variable in DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS; do
  expect "^[[:blank:]]+$variable\$"
done
expect "^[[:blank:]]+0[[:blank:]]+The window was closed"
expect "^[[:blank:]]+1[[:blank:]]+No display could be opened"
# The header names the version the build makes.
grep -qE "^\\.TH VORLO 6 [0-9-]+ \"vorlo ${version//./\\.}\"" "$page" || { echo "the .TH line names another version"; failed=1; }
[ $failed -eq 0 ] && echo "manual page renders cleanly with every section"
exit $failed
