#!/bin/sh
# The headless runner: one "FRAME HASH" line per frame, exit 0, the same
# lines on a second run from the same commands, other lines when a command
# changes the state; a bad commands file is refused with exit 2.
# check-headless.sh HEADLESS DATA MAP
set -u
headless=$1 data=$2 map=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
printf '# share vision on at frame 3\n3 12 01\n' > "$work/on.txt"
printf '# nothing\n' > "$work/none.txt"
printf '3 1x\n' > "$work/bad.txt"
"$headless" "$map" 8 --commands "$work/on.txt" "$data" > "$work/a" || { echo "first run failed"; exit 1; }
"$headless" "$map" 8 --commands "$work/on.txt" "$data" > "$work/b" || { echo "second run failed"; exit 1; }
"$headless" "$map" 8 --commands "$work/none.txt" "$data" > "$work/c" || { echo "run without commands failed"; exit 1; }
[ "$(wc -l < "$work/a")" -eq 8 ] || { echo "expected 8 lines"; cat "$work/a"; exit 1; }
grep -qvE '^[0-9]+ [0-9a-f]{16}( [0-9a-f]{16})?$' "$work/a" && { echo "malformed line"; cat "$work/a"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b"; exit 1; }
# Frames before the command agree; from the command on they differ.
[ "$(head -n 3 "$work/a")" = "$(head -n 3 "$work/c")" ] || { echo "frames before the command differ"; exit 1; }
[ "$(sed -n 4p "$work/a")" != "$(sed -n 4p "$work/c")" ] || { echo "the command changed nothing"; exit 1; }
"$headless" "$map" 8 --commands "$work/bad.txt" "$data" > /dev/null 2>&1
[ $? -eq 2 ] || { echo "a bad commands file was not refused"; exit 1; }
echo ok
