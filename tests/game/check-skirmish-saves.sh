#!/bin/sh
# Two computer players on the skirmish map, each game saved and loaded once
# in the middle, agree frame by frame (hashes and saved-state digests) with
# the game never saved: a truck whose order came again while it drove keeps
# its planned route, a field gun in fire position keeps its barrel's aim,
# and a truck once seen to take another route goal for a while after a
# load keeps its own.
# check-skirmish-saves.sh HEADLESS DATA MAP SEED:SAVE_AT:FRAMES...
set -u
headless=$1 data=$2 map=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
for game in "$@"; do
    seed=${game%%:*} rest=${game#*:}
    save=${rest%%:*} frames=${rest#*:}
    "$headless" "$map" "$frames" --skirmish h3-c1c2 --seed "$seed" --rules 14:5 "$data" > "$work/a" ||
        { echo "seed $seed failed"; exit 1; }
    "$headless" "$map" "$frames" --save-at "$save" --skirmish h3-c1c2 --seed "$seed" --rules 14:5 "$data" > "$work/b" ||
        { echo "seed $seed with a save at $save failed"; exit 1; }
    [ "$(wc -l < "$work/a")" -eq "$frames" ] || { echo "expected $frames lines"; exit 1; }
    cmp -s "$work/a" "$work/b" || { echo "seed $seed saved at $save differs"; diff "$work/a" "$work/b" | head -4; exit 1; }
done
echo ok
