#!/bin/sh
# Two computer players on the skirmish map played to the game's end, beside
# idle humans (a network game runs only while a connected player plays; the
# lake crossing's tank is player 0's): the
# countdown rule decides it by earnings, a winner and losers are named,
# two runs give the same hashes and the same end, and runs saved and
# loaded in the middle agree with them: each SAVE_AT is one run saved
# before that frame (an odd frame, and one while the AI groups are busy,
# catch what a save at an even frame early on does not).
# check-skirmish-end.sh HEADLESS DATA MAP MINUTES SAVE_AT...
set -u
headless=$1 data=$2 map=$3 minutes=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
# The countdown decides at its first refresh after the last minute; a
# bound well past it.
frames=$((minutes * 1200 + 400))
# Three idle humans and two computers. Some seeds leave both computers at one
# score once their flags have run dry (a tie the countdown cannot decide);
# seed 4 is one the countdown decides.
game="--skirmish h3-c1c2 --seed 4 --rules 14:$minutes --until-end"
"$headless" "$map" "$frames" $game "$data" > "$work/a" || { echo "first run failed"; exit 1; }
"$headless" "$map" "$frames" $game "$data" > "$work/b" || { echo "second run failed"; exit 1; }
end=$(tail -n 1 "$work/a")
case "$end" in
    "end "*) ;;
    *) echo "the game did not end: $end"; exit 1 ;;
esac
echo "$end" | grep -Eq ' [0-7]:2:-8( |$)' || { echo "no winner by points: $end"; exit 1; }
echo "$end" | grep -Eq ' [0-7]:3:-5( |$)' || { echo "no loser by points: $end"; exit 1; }
# The computers took flags and landing zones: their holders are in the
# hashes compared below.
echo "$end" | grep -Eq ' held [1-9][0-9]*$' || { echo "no building was captured: $end"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
for save in "$@"; do
    "$headless" "$map" "$frames" --save-at "$save" $game "$data" > "$work/c" ||
        { echo "run with a save at $save failed"; exit 1; }
    cmp -s "$work/a" "$work/c" || { echo "the run with a save at $save differs"; diff "$work/a" "$work/c" | head; exit 1; }
done
echo "ok: $end"
