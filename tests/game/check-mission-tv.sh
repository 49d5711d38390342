#!/bin/sh
# A mission's picture-in-picture queue and satellite sweep in the headless
# runner: the "tv" lines of --tv (what the script queued and started, and
# whether a sweep runs) come at the expected frames, and --tv changes no
# hash line. Two runs agree, and so does every run whose script and mission
# are restored at one of the given frames, and every run whose whole game
# is saved and loaded there: a clip playing at the save plays on in the
# loaded game's queue from where it was. A range FIRST-LAST is one run
# saved and loaded before each of its frames (restored at FIRST).
# check-mission-tv.sh HEADLESS DATA MAP FRAMES EXPECTED SAVE|FIRST-LAST...
#   EXPECTED: the "tv" lines without their "tv ", separated by ';'
set -u
headless=$1 data=$2 map=$3 frames=$4 expected=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export TMPDIR="$work"
run() { "$headless" "$map" "$frames" --tv "$@" "$data"; }
run > "$work/a" || { echo "first run failed"; exit 1; }
run > "$work/b" || { echo "second run failed"; exit 1; }
"$headless" "$map" "$frames" "$data" > "$work/plain" || { echo "run without --tv failed"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
grep -v '^tv ' "$work/a" | cmp -s - "$work/plain" || { echo "--tv changed a hash line"; exit 1; }
got=$(grep '^tv ' "$work/a" | sed 's/^tv //' | paste -sd ';' -)
[ "$got" = "$expected" ] || { printf 'expected tv lines\n  %s\ngot\n  %s\n' "$expected" "$got"; exit 1; }
for save in "$@"; do
  run --restore-at "${save%%-*}" > "$work/r" || { echo "--restore-at ${save%%-*} failed"; exit 1; }
  cmp -s "$work/a" "$work/r" || { echo "the run restored at ${save%%-*} differs"; diff "$work/a" "$work/r" | head; exit 1; }
  run --save-at "$save" > "$work/s" || { echo "--save-at $save failed"; exit 1; }
  cmp -s "$work/a" "$work/s" || { echo "the run saved at $save differs"; diff "$work/a" "$work/s" | head; exit 1; }
done
echo ok
