#!/bin/sh
# The battle map: four armies of 250 units sent to the middle by the map's
# script. Two runs give the same lines, and the first infantryman (world
# index 0, placed at 193.5, 221.0) has left his place for the middle.
# check-battle.sh HEADLESS DATA MAP FRAMES
set -u
headless=$1 data=$2 map=$3 frames=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export TMPDIR="$work"
run() { "$headless" "$map" "$frames" --where 0 "$data"; }
run > "$work/a" || { echo "first run failed"; exit 1; }
run > "$work/b" || { echo "second run failed"; exit 1; }
[ "$(grep -c '^[0-9]' "$work/a")" -eq "$frames" ] || { echo "expected $frames frame lines"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
where=$(tail -n 1 "$work/a")
case "$where" in
  "unit 0 193.5 221.0 "*|"unit 0 none") echo "the infantryman did not move: $where"; exit 1 ;;
  "unit 0 "*) ;;
  *) echo "no place of unit 0: $where"; exit 1 ;;
esac
echo ok
