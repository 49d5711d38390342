#!/bin/sh
# Two machines of a network game in two processes joined by pipes: they
# agree on every frame's hash (each also checks the other's checksums), on
# a second run, and when both save and load in the middle; the second
# machine's commands reach the first.
# check-headless-peers.sh HEADLESS DATA MAP
set -u
headless=$1 data=$2 map=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
printf '# share vision on at frame 3\n3 12 01\n' > "$work/first.txt"
printf '# share vision on at frame 5\n5 12 01\n' > "$work/second.txt"
run() {
    "$headless" "$map" 240 --commands "$work/first.txt" "$@" "$data"
}
run --peers --peer-commands "$work/second.txt" > "$work/a" || { echo "the machines disagree"; exit 1; }
run --peers --peer-commands "$work/second.txt" > "$work/b" || { echo "second run: the machines disagree"; exit 1; }
run --peers > "$work/c" || { echo "without peer commands: the machines disagree"; exit 1; }
run --save-at 120 --peers --peer-commands "$work/second.txt" > "$work/d" ||
    { echo "after a save and load the machines disagree"; exit 1; }
[ "$(wc -l < "$work/a")" -eq 240 ] || { echo "expected 240 lines"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
cmp -s "$work/a" "$work/c" && { echo "the second machine's commands changed nothing"; exit 1; }
[ "$(head -n 120 "$work/a")" = "$(head -n 120 "$work/d")" ] || { echo "frames before the save differ"; exit 1; }
"$headless" "$map" 8 --peer-commands "$work/second.txt" "$data" > /dev/null 2>&1
[ $? -eq 2 ] || { echo "peer commands without --peers were not refused"; exit 1; }
echo ok
