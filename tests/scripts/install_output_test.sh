#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vorlo_install against stand-ins for dpkg-query, apt-get and sudo: whatever it
# installs, its stdout stays empty, so that a script's stdout is its result alone.
#   install_output_test.sh DEPS-SH WORK-DIR
set -euo pipefail
deps=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work/bin"

# Installed: the packages in $FAKE_INSTALLED. apt-get talks on both streams, as
# the real one does, and fails where $FAKE_APT_FAILS says.
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
for last; do :; done
case " $FAKE_INSTALLED " in *" $last "*) printf 'install ok installed' ;; *) exit 1 ;; esac
STANDIN
cat >"$work/bin/apt-get" <<'STANDIN'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_APT_CALLS"
echo "Reading package lists... ($1)"
echo "W: a warning from $1" >&2
case " $* " in *" $FAKE_APT_FAILS "*) exit 100 ;; esac
exit 0
STANDIN
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# case: NAME INSTALLED APT-FAILS EXPECTED-STATUS EXPECTED-APT-CALLS PACKAGES...
check() {
  local name=$1 installed=$2 fails=$3 want_status=$4 want_calls=$5
  shift 5
  local dir=$work/$name status=0
  mkdir -p "$dir"
  : >"$dir/calls"
  PATH=$work/bin:$PATH FAKE_INSTALLED=$installed FAKE_APT_FAILS=$fails FAKE_APT_CALLS=$dir/calls \
    bash -c 'set -euo pipefail; . "$1"; shift; vorlo_install "$@"' - "$deps" "$@" >"$dir/out" 2>"$dir/err" || status=$?
  [ -s "$dir/out" ] && fail "$name: wrote to stdout: $(head -c 300 "$dir/out")"
  [ "$status" = "$want_status" ] || fail "$name: exit status $status, not $want_status"
  [ "$(wc -l <"$dir/calls")" = "$want_calls" ] || fail "$name: apt-get ran $(wc -l <"$dir/calls") times: $(cat "$dir/calls")"
  if [ "$want_calls" != 0 ]; then
    local missing
    missing=$(sed -n 's/^Installing: //p' "$dir/err")
    [ -n "$missing" ] || fail "$name: no 'Installing:' line on stderr"
    grep -q 'Reading package lists' "$dir/err" || fail "$name: apt-get's own output is not on stderr"
  elif [ -s "$dir/err" ]; then
    fail "$name: said something with nothing to install: $(cat "$dir/err")"
  fi
  return 0
}

check nothing_missing "cmake lintian" "" 0 0 cmake lintian
check some_missing "cmake" "" 0 2 cmake lintian debhelper
[ "$(sed -n 's/^Installing: //p' "$work/some_missing/err")" = "lintian debhelper" ] ||
  fail "some_missing: installs more or less than the missing ones: $(grep Installing "$work/some_missing/err")"
grep -qx 'apt-get install -y -q --no-install-recommends lintian debhelper' "$work/some_missing/calls" ||
  fail "some_missing: not one install of the missing ones: $(cat "$work/some_missing/calls")"
check install_fails "" "install" 100 2 lintian
check update_fails "" "update" 100 1 lintian

[ $failures -eq 0 ] && echo "vorlo_install wrote nothing to stdout in 4 cases"
exit $((failures > 0))
