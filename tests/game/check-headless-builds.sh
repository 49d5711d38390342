#!/bin/sh
# Two builds of the headless runner (the optimised and the sanitizer one)
# print the same "FRAME HASH" lines from the same map and commands: the
# simulation does not depend on the compiler's optimisation. Exits 77 (a
# skip) when the other build has no runner yet.
# check-headless-builds.sh HEADLESS OTHER_HEADLESS DATA MAP
set -u
headless=$1 other=$2 data=$3 map=$4
[ -x "$other" ] || { echo "no runner at $other: build it first (scripts/build or scripts/build --sanitize)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
# Shared vision on, a hero purchase without money, shared vision off.
printf '2 12 01\n5 08 00 00 00 00 01 00 00 00 64 00 00 00 00 00 00 00 00 00 00 00\n9 12 00\n' > "$work/commands.txt"
"$headless" "$map" 24 --commands "$work/commands.txt" "$data" > "$work/a" || { echo "$headless failed"; exit 1; }
"$other" "$map" 24 --commands "$work/commands.txt" "$data" > "$work/b" || { echo "$other failed"; exit 1; }
[ "$(wc -l < "$work/a")" -eq 24 ] || { echo "expected 24 lines"; cat "$work/a"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "the two builds differ"; diff "$work/a" "$work/b"; exit 1; }
echo ok
