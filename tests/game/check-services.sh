#!/bin/sh
# The running game answers the questions of its world, units, logic, AI,
# missions and view itself: a scenario and a skirmish game played by the
# headless runner log nothing "not available" (the runner has no screen,
# and its missions lay out their texts as without one).
# check-services.sh HEADLESS DATA SCENARIO SKIRMISH FRAMES
set -u
headless=$1 data=$2 scenario=$3 skirmish=$4 frames=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
# The runner logs into the temporary folder.
export TMPDIR="$work"
for run in scenario skirmish; do
    if [ "$run" = scenario ]; then
        "$headless" "$scenario" "$frames" "$data" > /dev/null || { echo "the scenario did not run"; exit 1; }
    else
        "$headless" "$skirmish" "$frames" --skirmish h1c2 --seed 5 "$data" > /dev/null ||
            { echo "the skirmish game did not run"; exit 1; }
    fi
    [ -f "$work/headless.log" ] || { echo "no log at $work/headless.log"; exit 1; }
    missing=$(grep "not available" "$work/headless.log")
    if [ -n "$missing" ]; then
        echo "the $run game asked stand-ins:"
        echo "$missing" | sed 's/^.*> //' | sort -u
        exit 1
    fi
done
