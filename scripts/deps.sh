# Installs the Debian packages named in its arguments that are missing.
# Sourced by the other scripts; uses sudo when not run as root. Everything it
# and apt-get say goes to stderr, so that a script's stdout carries its result alone.
vorlo_install() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  {
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q &&
      DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  } >&2
}

VORLO_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libxcb1-dev)
# What scripts/package needs besides the build: dpkg-buildpackage and dh.
VORLO_PACKAGE_PACKAGES=(dpkg-dev debhelper fakeroot)
VORLO_TEST_PACKAGES=(libgtest-dev libbenchmark-dev xvfb xauth libx11-dev libxtst-dev libxfixes-dev
  desktop-file-utils appstream dpkg-dev file strace qt6-svg-dev weston qt6-wayland
  man-db lintian devscripts mmdebstrap
  orca speech-dispatcher at-spi2-core dbus dbus-daemon openbox x11-xkb-utils python3-pyatspi
  metacity icewm xfwm4 marco fluxbox kwin-x11
  # Marco's settings schemas, KWin's frame and the service that binds KWin's keys: Plasma 5's on
  # Debian 12; on 13 and testing a transitional package that brings Plasma 6's kglobalacceld.
  mate-settings-daemon-common kwin-style-breeze libkf5globalaccel-bin)
# Qt's Wayland compositor module, for the touch tests' own compositor; its CMake package asks for Qt Quick's.
VORLO_TEST_PACKAGES+=(qt6-wayland-dev qt6-declarative-dev)
# A compositor with fractional scales and a reader of its output in device pixels.
VORLO_TEST_PACKAGES+=(sway grim)
