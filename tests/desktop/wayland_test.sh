#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game on a headless Wayland compositor: a native window with the desktop id, at its stored outer size.
set -euo pipefail
program=$1
id=$2
runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid= game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

# Polls for up to 20 seconds.
wait_for() {
  for _ in $(seq 200); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for: $1" >&2
  return 1
}

export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --socket=vorlo-test --idle-time=0 --width=1280 --height=1024 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
wait_for '[ -S "$runtime/vorlo-test" ]' || { cat "$runtime/weston.log"; exit 1; }

# The protocol log shows what the game asks of the compositor.
env -u DISPLAY WAYLAND_DISPLAY=vorlo-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  "$program" >"$runtime/game.log" 2>&1 &
game_pid=$!
wait_for 'grep -q "wl_surface[@#][0-9]*\.attach(wl_buffer" "$runtime/game.log"' || { tail -40 "$runtime/game.log"; exit 1; }

status=0
grep -q "set_app_id(\"$id\")" "$runtime/game.log" || { echo "no app id $id"; status=1; }
grep -q "set_title(\"Vorlo\")" "$runtime/game.log" || { echo "no title"; status=1; }
# The compositor places the window itself; the size is still the stored one.
grep -q "set_window_geometry(0, 0, 708, 417)" "$runtime/game.log" || {
  echo "window geometry:"; grep "set_window_geometry" "$runtime/game.log"; status=1; }
[ $status -eq 0 ] && echo "native Wayland window $id, 708 x 417"
exit $status
