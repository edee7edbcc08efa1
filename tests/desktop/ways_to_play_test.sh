#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every text the game says about itself tells each way to play in the same words.
#   ways_to_play_test.sh PROGRAM README MANUAL METAINFO CONTROL
set -euo pipefail
program=$1
declare -A texts=([README]=$2 [manual]=$3 [AppStream]=$4 [control]=$5)

ways=(
  "a left click selects a tile, deselects it, or puts the selected tile in an empty cell; a right click turns a tile a quarter turn clockwise while no tile is selected"
  "the arrow keys move the focus over the cells, enter or space acts as a left click and r as a right click, and f1 shows the help"
  "a tap on a cell acts as a left click, and a finger held still on a tile for half a second acts as a right click"
  "every cell is a named button that says what it shows, and each step is read out unasked"
  "the c key shows a black or white mark on every half-disc, one shape for each colour, so that the colours can be told apart without their hue; pressing it again hides the marks"
  "the game's own texts, its menu and its help, are in greek"
)

# One line, lower case, single spaces: the words alone, however a text wraps them.
words() { tr '[:upper:]\n' '[:lower:] ' | tr -s ' \t' ' '; }

failed=0
check() {
  local name=$1 text=$2
  for way in "${ways[@]}"; do
    grep -qF -- "$way" <<<"$text" || { echo "$name lacks: $way"; failed=1; }
  done
}
for name in "${!texts[@]}"; do
  check "$name" "$(words <"${texts[$name]}")"
done
check "--help" "$("$program" --help | words)"
[ $failed -eq 0 ] && echo "each of the ${#texts[@]} texts and --help tells all ${#ways[@]} ways alike"
exit $failed
