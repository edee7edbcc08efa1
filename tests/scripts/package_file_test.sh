#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configuring the test build with a VORLO_PACKAGE_FILE that is not one existing .deb
# stops at once, with one line that names what it got.
#   package_file_test.sh SOURCE-DIR WORK-DIR
set -euo pipefail
source_dir=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work/is-a-folder.deb"
: >"$work/vorlo_1.0_amd64.deb"
: >"$work/other_1.0_amd64.deb"
: >"$work/vorlo_1.0_amd64.changes"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# case: NAME VALUE EXPECTED-WORDS-IN-THE-LINE
check() {
  local name=$1 value=$2 shown=$3 status=0
  cmake -S "$source_dir" -B "$work/$name" -DVORLO_PACKAGE_FILE="$value" >"$work/$name.out" 2>"$work/$name.err" ||
    status=$?
  [ "$status" != 0 ] || { fail "$name: configuring went on with \"$value\""; return 0; }
  local line
  line=$(grep -F 'VORLO_PACKAGE_FILE is not one existing .deb file: ' "$work/$name.err" || true)
  [ "$(printf '%s' "$line" | grep -c .)" = 1 ] || { fail "$name: no one line naming it: $(cat "$work/$name.err")"; return 0; }
  [[ $line == *"$shown\""* ]] || fail "$name: the line does not show \"$shown\": $line"
  # Before the toolkit or anything else was looked for.
  grep -q '^Qt6_DIR' "$work/$name/CMakeCache.txt" 2>/dev/null && fail "$name: went on to look for Qt"
  return 0
}

# What scripts/package printed when the installer shared its stdout.
check captured_output $'Installing: debhelper fakeroot\nReading package lists...\n'"$work/vorlo_1.0_amd64.deb" \
  "Installing: debhelper fakeroot\\nReading package lists...\\n$work/vorlo_1.0_amd64.deb"
check absent "$work/absent_1.0_amd64.deb" "$work/absent_1.0_amd64.deb"
check folder "$work/is-a-folder.deb" "$work/is-a-folder.deb"
check not_a_deb "$work/vorlo_1.0_amd64.changes" "$work/vorlo_1.0_amd64.changes"
check two "$work/vorlo_1.0_amd64.deb;$work/other_1.0_amd64.deb" "$work/vorlo_1.0_amd64.deb;$work/other_1.0_amd64.deb"

[ $failures -eq 0 ] && echo "5 wrong package files each stopped the configuration with one line"
exit $((failures > 0))
