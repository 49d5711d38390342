#!/bin/sh
# Two builds of the headless runner (the plain one and one compiled with
# other code-generation flags, such as -march=native) play the skirmish map
# as a skirmish (a human against a computer player with the timed and flag
# rules, two seeds; two computer players against each other) for FRAMES
# frames and print the same lines: hash and saved-state digest, every frame.
# check-skirmish-builds.sh HEADLESS OTHER_HEADLESS DATA MAP FRAMES
set -u
headless=$1 other=$2 data=$3 map=$4 frames=$5
for runner in "$headless" "$other"; do
    [ -x "$runner" ] || { echo "no runner at $runner"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
status=0
for game in "h1c2 --seed 5 --rules 2,8,13,14,16" "h1c2 --seed 11 --rules 2,8,13,14,16" "h3-c1c2 --seed 7"; do
    # shellcheck disable=SC2086 # the game's words are separate arguments
    "$headless" "$map" "$frames" --skirmish $game "$data" > "$work/a" || { echo "$headless failed ($game)"; exit 1; }
    # shellcheck disable=SC2086
    "$other" "$map" "$frames" --skirmish $game "$data" > "$work/b" || { echo "$other failed ($game)"; exit 1; }
    [ "$(wc -l < "$work/a")" -eq "$frames" ] || { echo "expected $frames lines ($game)"; exit 1; }
    if cmp -s "$work/a" "$work/b"; then
        echo "$game: $frames lines identical (last: $(tail -n 1 "$work/a"))"
    else
        echo "$game: the two builds differ"
        diff "$work/a" "$work/b" | head
        status=1
    fi
done
[ $status -eq 0 ] && echo ok
exit $status
