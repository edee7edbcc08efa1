#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packaged program has every hardening feature that hardening-check knows, but for
# control-flow protection that this release's dpkg-buildflags does not give the package.
#   hardening_test.sh HARDENING-CHECK PROGRAM DEBIAN-RULES
set -euo pipefail
check=$1
program=$2
rules=$3
# The flags the package build got: dpkg-buildflags with the options debian/rules exports.
options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' "$rules")
[ -n "$options" ] || { echo "$rules exports no DEB_BUILD_MAINT_OPTIONS"; exit 1; }
flags=" $(DEB_BUILD_MAINT_OPTIONS=$options dpkg-buildflags --get CXXFLAGS) "
echo "dpkg-buildflags: $flags"
known=$("$check" --help 2>&1 || true)

# One feature, one flag on each machine: -fcf-protection on x86, -mbranch-protection on
# Arm. A newer hardening-check asks for both wherever it runs; an older one does not know
# the second option, and then does not check it either.
skip=()
for feature in "-fcf-protection --nocfprotection" "-mbranch-protection --nobranchprotection"; do
  read -r flag option <<<"$feature"
  if [[ $flags == *" $flag"* ]]; then
    echo "required: $flag"
  elif grep -q -- "$option\b" <<<"$known"; then
    skip+=("$option")
  fi
done
echo "$check ${skip[*]} $program"
exec "$check" "${skip[@]}" "$program"
