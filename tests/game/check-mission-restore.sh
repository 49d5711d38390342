#!/bin/sh
# A map with a mission script in the headless runner: two runs print the
# same hashes, and a run that saves and restores the script and mission
# state on the way prints them too.
# check-mission-restore.sh HEADLESS DATA MAP FRAMES RESTORE_AT
set -u
headless=$1 data=$2 map=$3 frames=$4 at=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
"$headless" "$map" "$frames" "$data" > "$work/a" || { echo "first run failed"; exit 1; }
"$headless" "$map" "$frames" "$data" > "$work/b" || { echo "second run failed"; exit 1; }
"$headless" "$map" "$frames" --restore-at "$at" "$data" > "$work/c" || { echo "restoring run failed"; exit 1; }
[ "$(wc -l < "$work/a")" -eq "$frames" ] || { echo "expected $frames lines"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
cmp -s "$work/a" "$work/c" || { echo "the restored run differs"; diff "$work/a" "$work/c" | head; exit 1; }
echo ok
