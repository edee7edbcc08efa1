#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package in a fresh Debian root, as a user's machine gets it:
#   install WORK DEB   makes WORK/root, installs DEB with apt without recommends and
#                      writes WORK/start-vorlo, which starts the game there as a desktop would
#   remove WORK        removes the package with apt and checks that none of its files stay
set -euo pipefail
. "$(dirname "$0")/../../scripts/suites.sh"
step=$1
work=$(realpath -m "$2")
root=$work/root
app_id=io.github.vorlo.Vorlo

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
paths() { find "$root" -xdev | sed "s|^$root||" | sort; }

install() {
  local deb
  deb=$(realpath "$1")
  # Never through a mount point: a root left half made by an earlier run is plain files.
  rm -rf --one-file-system "$work"
  mkdir -p "$work"
  # This machine's release from its own apt sources, so the root comes from where its
  # packages come from.
  local release
  release=$(vorlo_release)
  vorlo_suite_sources "$release" >"$work/$release.sources"
  mmdebstrap --variant=apt --quiet --skip=cleanup/apt/lists "$release" "$root" "$work/$release.sources" </dev/null
  # A user's machine has every required package, the root only the essential ones; since
  # Debian 13 the users' PATH in login.defs is no longer among them.
  if [ ! -e "$root/etc/login.defs" ] && in_root apt-cache show login.defs >/dev/null 2>&1; then
    in_root apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends login.defs
  fi
  paths >"$work/before.list"

  cp "$deb" "$root/tmp/vorlo.deb"
  in_root apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends /tmp/vorlo.deb
  rm "$root/tmp/vorlo.deb"
  in_root dpkg-query -W -f='${Status} ${Version}\n' vorlo
  in_root dpkg -L vorlo | sort >"$work/listed.list"
  grep -qx /usr/games/vorlo "$work/listed.list" || { echo "the package holds no /usr/games/vorlo"; exit 1; }
  if in_root dpkg-query -W -f='${Status}\n' qt6-wayland 2>/dev/null | grep -q '^install ok installed'; then
    echo "a recommended package came along"
    exit 1
  fi

  # A user's session: the entry's Exec line found through the PATH that users get.
  local exec_line path
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app_id.desktop")
  path=$(sed -n 's/^ENV_PATH[[:space:]]*PATH=//p' "$root/etc/login.defs")
  [ -n "$exec_line" ] && [ -n "$path" ] || { echo "no Exec line or user PATH"; exit 1; }
  cat >"$work/start-vorlo" <<EOF
#!/bin/sh
exec chroot --userspec=nobody:nogroup "$root" /usr/bin/env PATH="$path" HOME=/nonexistent $exec_line "\$@"
EOF
  chmod +x "$work/start-vorlo"
}

remove() {
  [ -f "$work/listed.list" ] || { echo "no installed root in $work"; exit 1; }
  in_root apt-get remove -y -q -o Dpkg::Use-Pty=0 vorlo
  if in_root dpkg-query -W -f='${Status}\n' vorlo 2>/dev/null | grep -qv '^unknown ok not-installed$'; then
    echo "vorlo is still known to dpkg:"
    in_root dpkg-query -W -f='${Status}\n' vorlo
    exit 1
  fi
  # What the package listed, was not there before and is still there, unless another package owns it.
  local left=()
  while IFS= read -r p; do
    in_root dpkg-query -S "$p" >/dev/null 2>&1 || left+=("$p")
  done < <(comm -12 "$work/listed.list" <(paths) | comm -23 - "$work/before.list")
  if [ ${#left[@]} -gt 0 ]; then
    printf 'left behind: %s\n' "${left[@]}"
    exit 1
  fi
  echo "removed; none of its $(wc -l <"$work/listed.list") paths stayed"
  rm -rf --one-file-system "$work"
}

case $step in
  install) install "$3" ;;
  remove) remove ;;
  *) echo "usage: $0 install WORK DEB | remove WORK" >&2; exit 2 ;;
esac
