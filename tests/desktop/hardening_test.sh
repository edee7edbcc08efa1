#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packaged program has every hardening feature that hardening-check knows, but for
# control-flow protection that this release's flags cannot give a program.
#   hardening_test.sh HARDENING-CHECK PROGRAM DEBIAN-RULES
set -euo pipefail
check=$1
program=$2
rules=$3
# The flags the package build got: dpkg-buildflags with the options debian/rules exports.
options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' "$rules")
[ -n "$options" ] || { echo "$rules exports no DEB_BUILD_MAINT_OPTIONS"; exit 1; }
flag() { DEB_BUILD_MAINT_OPTIONS=$options dpkg-buildflags --get "$1"; }
read -r -a cxxflags <<<"$(flag CPPFLAGS) $(flag CXXFLAGS)"
read -r -a ldflags <<<"$(flag LDFLAGS)"
echo "dpkg-buildflags: ${cxxflags[*]} ${ldflags[*]}"

# Control-flow protection is one feature with a flag for each machine, -fcf-protection on
# x86 and -mbranch-protection on Arm, and a newer hardening-check looks for both wherever it
# runs. What the flags give a program is what a program built with them here has: where
# the C library's own start files lack the marks, the linker marks no program at all.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo 'int main() { return 0; }' >"$tmp/probe.cpp"
c++ "${cxxflags[@]}" "$tmp/probe.cpp" "${ldflags[@]}" -o "$tmp/probe"
probe=$("$check" "$tmp/probe" 2>&1 || true)
known=$("$check" --help 2>&1 || true)
skip=()
for feature in "Control flow integrity:--nocfprotection:-fcf-protection" \
               "Branch Protection:--nobranchprotection:-mbranch-protection"; do
  IFS=: read -r name option given <<<"$feature"
  if grep -q "^ $name: yes" <<<"$probe"; then
    echo "required: $name, as a program built with these flags has it"
    continue
  fi
  grep -q -- "$option\b" <<<"$known" || continue # an older hardening-check: no such check
  skip+=("$option")
  [[ " ${cxxflags[*]} " == *" $given"* ]] || continue
  echo "$name: $given is given, but a program built with it here is not marked"
  # That the flag reached the compiler shows all the same: on x86 functions then start
  # with endbr64, and the stripped program's call frame records say where functions start.
  if [ "$given" = -fcf-protection ]; then
    readelf --debug-dump=frames "$program" | sed -n 's/.* FDE .*pc=0*\([0-9a-f]*\)\.\..*/\1/p' >"$tmp/starts"
    marked=$(objdump -d --no-show-raw-insn "$program" |
      awk 'NR == FNR { start[$1] = 1; next }
           /^ *[0-9a-f]+:\t/ { a = $1; sub(/:$/, "", a); if ((a in start) && $2 == "endbr64") n++ }
           END { print n + 0 }' "$tmp/starts" -)
    echo "functions that start with endbr64: $marked of $(wc -l <"$tmp/starts")"
    [ "$marked" -gt 0 ] || { echo "$program was built without $given"; exit 1; }
  fi
done
echo "$check ${skip[*]} $program"
"$check" "${skip[@]}" "$program"
