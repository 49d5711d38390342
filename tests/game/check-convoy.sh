#!/bin/sh
# The convoy on the second scenario map: an armoured carrier whose riflemen
# fire from its hatches at the enemy squad across the valley, and a tank
# ordered to dig in (select world index 5, change its stance to 6). Two
# runs give the same hashes, a run saved and loaded while the tank digs
# and the riflemen fire agrees with them, and the order changes the state
# from its frame on.
# check-convoy.sh HEADLESS DATA MAP FRAMES ORDER_AT SAVE_AT
set -u
headless=$1 data=$2 map=$3 frames=$4 order=$5 save=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export TMPDIR="$work"
printf '# the tank digs in\n%s 02 05 00 01 20 00 06\n' "$order" > "$work/dig.txt"
printf '# nothing\n' > "$work/none.txt"
run() { "$headless" "$map" "$frames" "$@" "$data"; }
run --commands "$work/dig.txt" > "$work/a" || { echo "first run failed"; exit 1; }
run --commands "$work/dig.txt" > "$work/b" || { echo "second run failed"; exit 1; }
run --commands "$work/dig.txt" --save-at "$save" > "$work/c" || { echo "run with a save failed"; exit 1; }
run --commands "$work/none.txt" > "$work/d" || { echo "run without the order failed"; exit 1; }
[ "$(wc -l < "$work/a")" -eq "$frames" ] || { echo "expected $frames lines"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
cmp -s "$work/a" "$work/c" || { echo "the run with a save differs"; diff "$work/a" "$work/c" | head; exit 1; }
[ "$(head -n "$order" "$work/a")" = "$(head -n "$order" "$work/d")" ] || { echo "frames before the order differ"; exit 1; }
cmp -s "$work/a" "$work/d" && { echo "the order changed nothing"; exit 1; }
echo ok
