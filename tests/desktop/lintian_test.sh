#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lintian on the source and binary packages of one build: no error, no warning, and
# every other tag that stays is named in the README, with why it stays.
#   lintian_test.sh CHANGES-FILE README
set -euo pipefail
changes=$1
readme=$2
[ -f "$changes" ] || { echo "no $changes"; exit 1; }
status=0
out=$(lintian --pedantic --display-info "$changes" 2>&1) || status=$?
# Lintian says when it runs as root; that is no finding about the package.
out=$(grep -v '^running with root privileges is not recommended!$' <<<"$out" || true)
[ -n "$out" ] && echo "$out"
[ $status -eq 0 ] || { echo "lintian failed with status $status"; exit 1; }

failed=0
# "I: vorlo source: tag [where]" and "I: vorlo: tag [where]" alike.
while read -r severity tag; do
  case $severity in
    E | W) echo "not allowed: $severity: $tag"; failed=1 ;;
    I | P | X | O)
      grep -qF "\`$tag\`" "$readme" || { echo "neither overridden nor named in the README: $tag"; failed=1; } ;;
    *) echo "unexpected lintian line: $severity $tag"; failed=1 ;;
  esac
done < <([ -z "$out" ] || sed -E 's/^([A-Z]): [^:]+: ([^ ]+).*/\1 \2/' <<<"$out")
[ $failed -eq 0 ] && echo "lintian: $(grep -c '^[EWIPXO]: ' <<<"$out" || true) tags, none unaccounted for"
exit $failed
