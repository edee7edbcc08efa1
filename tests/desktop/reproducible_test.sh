#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the packages a second time, later, in another folder, in another time zone,
# locale and umask and with another number of jobs, and compares every .deb byte for byte.
#   reproducible_test.sh SOURCE-DIR FIRST-DEB WORK-DIR
set -euo pipefail
source_dir=$1
first=$(dirname "$(realpath "$2")")
work=$(realpath -m "$3")
rm -rf "$work"
mkdir -p "$work"
(
  umask 0002
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 DEB_BUILD_OPTIONS=parallel=2
  bash "$source_dir/scripts/package" "$work/rebuilt" >"$work/printed" 2>"$work/package.log"
) || { tail -40 "$work/package.log"; exit 1; }
# What it prints is taken as the package's path, so it prints nothing else.
printed=$(cat "$work/printed")
[ "$printed" = "$work/rebuilt/$(basename "$2")" ] || { echo "scripts/package printed: $printed"; exit 1; }

status=0 compared=0
for deb in "$first"/*.deb; do
  second="$work/rebuilt/$(basename "$deb")"
  compared=$((compared + 1))
  if ! cmp "$deb" "$second"; then
    status=1
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$second") || true
  fi
done
[ $compared -gt 0 ] || { echo "no .deb beside $2"; exit 1; }
[ $status -eq 0 ] && echo "$compared packages byte for byte the same"
exit $status
