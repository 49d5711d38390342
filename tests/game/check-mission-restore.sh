#!/bin/sh
# A map with a mission script in the headless runner: two runs print the
# same hashes and digests, and so does every run that, at one of the given
# frames, saves and restores the script and mission state or saves the whole
# game state and loads it into a fresh game logic (pick one frame while a
# dialog runs: it goes on where it stood).
# check-mission-restore.sh HEADLESS DATA MAP FRAMES AT...
set -u
headless=$1 data=$2 map=$3 frames=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
"$headless" "$map" "$frames" "$data" > "$work/a" || { echo "first run failed"; exit 1; }
"$headless" "$map" "$frames" "$data" > "$work/b" || { echo "second run failed"; exit 1; }
[ "$(wc -l < "$work/a")" -eq "$frames" ] || { echo "expected $frames lines"; exit 1; }
[ "$(grep -cE '^[0-9]+ [0-9a-f]{16} [0-9a-f]{16}$' "$work/a")" -eq $((frames / 100)) ] ||
  { echo "expected a digest every 100 frames"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
for at in "$@"; do
  for option in --restore-at --save-at; do
    "$headless" "$map" "$frames" $option "$at" "$data" > "$work/c" || { echo "$option $at failed"; exit 1; }
    cmp -s "$work/a" "$work/c" || { echo "the run with $option $at differs"; diff "$work/a" "$work/c" | head; exit 1; }
  done
done
echo ok
