#!/bin/sh
# A network game of two processes on 127.0.0.1 whose host leaves half way:
# up to the departure both machines print the lines of the same game over
# pipes (the runner also compares the two machines' lines), the second
# machine takes the game over and plays on to the last frame, and what it
# plays after the departure does not depend on timing: two runs side by
# side on one core (the load that lets the news of the departure overtake
# the host's last frames) print the same lines.
# check-headless-host-leaves.sh HEADLESS DATA MAP FRAMES LEAVE_AT
set -u
headless=$1 data=$2 map=$3 frames=$4 leave=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
run() {
    "$headless" "$map" "$frames" --skirmish h3h4c1c2 --seed 7 --peers "$@" "$data"
}
run > "$work/pipes" || { echo "over pipes the machines disagree"; exit 1; }
# One core for both runs, when the machine lets us choose.
pin=""
if command -v taskset > /dev/null 2>&1; then
    core=$(taskset -pc $$ 2> /dev/null | sed 's/.*: *//; s/[,-].*//')
    [ -n "$core" ] && pin="taskset -c $core"
fi
$pin "$headless" "$map" "$frames" --skirmish h3h4c1c2 --seed 7 --peers --network --host-leaves-at "$leave" "$data" \
    > "$work/first" 2> "$work/first.err" &
firstPid=$!
$pin "$headless" "$map" "$frames" --skirmish h3h4c1c2 --seed 7 --peers --network --host-leaves-at "$leave" "$data" \
    > "$work/second" 2> "$work/second.err"
secondCode=$?
wait $firstPid
firstCode=$?
for r in first second; do
    code=$firstCode
    [ $r = second ] && code=$secondCode
    [ "$code" -eq 0 ] || { echo "$r run: the host's departure failed the game"; tail -n 3 "$work/$r.err"; exit 1; }
    [ "$(wc -l < "$work/$r")" -eq "$frames" ] || { echo "$r run: the second machine did not play on"; exit 1; }
    [ "$(head -n "$leave" "$work/pipes")" = "$(head -n "$leave" "$work/$r")" ] ||
        { echo "$r run: frames before the host left differ from the game over pipes"; exit 1; }
done
cmp -s "$work/pipes" "$work/first" && { echo "the host's departure changed nothing"; exit 1; }
cmp -s "$work/first" "$work/second" || { echo "two runs differ after the departure"; diff "$work/first" "$work/second" | head; exit 1; }
echo ok
