#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The first complete frame on a Wayland compositor at whole and fractional
# scales: sway, headless with its software renderer, one output per scale.
# From the game's first request to the compositor to its commit of the first
# buffer of the window's final device size, both read from the Wayland
# library's protocol log; what comes before the connection does not depend on
# the scale.
# Usage: bench/fractional_frame.sh PROGRAM [RUNS]
set -euo pipefail
program=$1
runs=${2:-21}

# Outputs the scales divide.
declare -A sizes=([1]=1600x1000 [1.5]=1800x1200 [2]=1600x1000)
declare -A buffers=([1]="708, 417" [1.5]="1062, 627" [2]="1416, 834")

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for scale in 1 1.5 2; do
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  printf 'output HEADLESS-1 mode %s scale %s position 0 0\nxwayland disable\nfor_window [app_id=".*"] floating enable, move position 0 0\n' \
    "${sizes[$scale]}" "$scale" >"$runtime/config"
  XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
  sway_pid=$!
  for _ in $(seq 100); do ls "$runtime"/wayland-? >/dev/null 2>&1 && break; sleep 0.1; done
  socket=$(basename "$(ls "$runtime"/wayland-? | head -1)")
  times=()
  for run in $(seq "$runs"); do
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
      "$program" >"$runtime/game.log" 2>&1 &
    game_pid=$!
    for _ in $(seq 200); do
      grep -q "create_buffer(.*, ${buffers[$scale]}," "$runtime/game.log" &&
        awk -v b="${buffers[$scale]}," 'index($0, b) {found = 1} found && /commit\(\)/ {exit 0} END {exit !found}' \
          "$runtime/game.log" && break
      sleep 0.05
    done
    sleep 0.2
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    start=$(awk '/^\[/ {gsub(/[\[\]]/, "", $1); print $1; exit}' "$runtime/game.log")
    frame=$(awk -v b="${buffers[$scale]}," 'index($0, b) {found = 1} found && /commit\(\)/ {gsub(/[\[\]]/, "", $1); print $1; exit}' \
      "$runtime/game.log")
    [ -n "$frame" ] || { echo "scale $scale run $run: no frame" >&2; continue; }
    [ "$run" -eq 1 ] && continue # a warm-up
    times+=("$(awk -v f="$frame" -v s="$start" 'BEGIN {printf "%.1f", f - s}')")
  done
  kill "$sway_pid"
  wait "$sway_pid" 2>/dev/null || true
  rm -rf "$runtime"
  printf 'scale %-4s first complete frame, median of %d: %s ms\n' "$scale" "${#times[@]}" \
    "$(printf '%s\n' "${times[@]}" | median)"
done
