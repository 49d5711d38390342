#!/bin/sh
# A campaign map won by its own script: the first map's timer runs out, its
# script completes the one objective and the mission ends won for the
# player's team (state 2, reason -2) on the frame the timer gives. Two runs
# and a run saved and loaded while the timer runs end alike, frame by frame.
# check-mission-end.sh HEADLESS DATA MAP FRAMES SAVE_AT END_AT
set -u
headless=$1 data=$2 map=$3 frames=$4 save=$5 end=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export TMPDIR="$work"
run() { "$headless" "$map" "$frames" --until-end "$@" "$data"; }
run > "$work/a" || { echo "first run failed"; exit 1; }
run > "$work/b" || { echo "second run failed"; exit 1; }
run --save-at "$save" > "$work/c" || { echo "run with a save failed"; exit 1; }
last=$(tail -n 1 "$work/a")
[ "$last" = "end $end 0:2:-2" ] || { echo "expected 'end $end 0:2:-2', got '$last'"; exit 1; }
[ "$(wc -l < "$work/a")" -eq $((end + 2)) ] || { echo "the run went on after the end"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
cmp -s "$work/a" "$work/c" || { echo "the run with a save differs"; diff "$work/a" "$work/c" | head; exit 1; }
echo ok
