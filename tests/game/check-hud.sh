#!/bin/sh
# The HUD's data collected after every frame, as the game's view does, leaves
# every line of the headless runner unchanged (state hashes and the saved
# state's digests), also across a save and load in the middle.
# check-hud.sh HEADLESS DATA MAP FRAMES SAVE_AT
set -u
headless=$1 data=$2 map=$3 frames=$4 save=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
"$headless" "$map" "$frames" "$data" > "$work/plain" || { echo "run without the HUD failed"; exit 1; }
"$headless" "$map" "$frames" --hud "$data" > "$work/hud" || { echo "run with the HUD failed"; exit 1; }
"$headless" "$map" "$frames" --hud --save-at "$save" "$data" > "$work/saved" || { echo "run with a save failed"; exit 1; }
[ "$(wc -l < "$work/plain")" -eq "$frames" ] || { echo "expected $frames lines"; exit 1; }
cmp -s "$work/plain" "$work/hud" || { echo "collecting the HUD changed the state"; diff "$work/plain" "$work/hud" | head; exit 1; }
cmp -s "$work/plain" "$work/saved" || { echo "the save and load changed the state"; diff "$work/plain" "$work/saved" | head; exit 1; }
echo ok
