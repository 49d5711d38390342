#!/bin/sh
# The skirmish map played as a skirmish game (the local human against a
# computer player, the timed and flag rules on): two runs give the same
# hashes, and a run saved and loaded in the middle agrees with them;
# two computer players give the same hashes twice; settings the runner
# cannot make (a computer in the local slot among them) are refused with
# exit 2.
# check-skirmish.sh HEADLESS DATA MAP FRAMES SAVE_AT DROP_FRAMES DROP_SAVE_AT
set -u
headless=$1 data=$2 map=$3 frames=$4 save=$5 drop=$6 dropsave=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
rules=2,8,13,14,16
"$headless" "$map" "$frames" --skirmish h1c2 --seed 5 --rules $rules "$data" > "$work/a" || { echo "first run failed"; exit 1; }
"$headless" "$map" "$frames" --skirmish h1c2 --seed 5 --rules $rules "$data" > "$work/b" || { echo "second run failed"; exit 1; }
"$headless" "$map" "$frames" --save-at "$save" --skirmish h1c2 --seed 5 --rules $rules "$data" > "$work/c" ||
    { echo "run with a save failed"; exit 1; }
[ "$(wc -l < "$work/a")" -eq "$frames" ] || { echo "expected $frames lines"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
[ "$(head -n "$save" "$work/a")" = "$(head -n "$save" "$work/c")" ] || { echo "frames before the save differ"; exit 1; }
cmp -s "$work/a" "$work/c" || { echo "the run with a save differs"; diff "$work/a" "$work/c" | head; exit 1; }
# Two human machines in two processes and a computer player: they agree
# every frame, also when both save and load in the middle, which changes
# nothing.
"$headless" "$map" "$frames" --skirmish h1h2c2 --seed 5 --rules $rules --peers "$data" > "$work/p" ||
    { echo "two machines disagree"; exit 1; }
"$headless" "$map" "$frames" --save-at "$save" --skirmish h1h2c2 --seed 5 --rules $rules --peers "$data" > "$work/q" ||
    { echo "two machines disagree after a save"; exit 1; }
cmp -s "$work/p" "$work/q" || { echo "two machines' run with a save differs"; diff "$work/p" "$work/q" | head; exit 1; }
# Saved while the container drop's helicopter carries its crate in: the
# loaded transport still lowers it, as the one never saved does.
"$headless" "$map" "$drop" --skirmish h1c2 --seed 5 --rules $rules "$data" > "$work/d1" || { echo "drop run failed"; exit 1; }
"$headless" "$map" "$drop" --save-at "$dropsave" --skirmish h1c2 --seed 5 --rules $rules "$data" > "$work/d2" ||
    { echo "drop run with a save failed"; exit 1; }
cmp -s "$work/d1" "$work/d2" || { echo "the drop run with a save differs"; diff "$work/d1" "$work/d2" | head; exit 1; }
# Two computer players against each other beside an idle human on a team
# of his own (a network game runs only while a connected player plays):
# the same purchases and orders give the same hashes twice.
"$headless" "$map" "$frames" --skirmish h3-c1c2 --seed 7 "$data" > "$work/k1" || { echo "computer game failed"; exit 1; }
"$headless" "$map" "$frames" --skirmish h3-c1c2 --seed 7 "$data" > "$work/k2" || { echo "computer game failed"; exit 1; }
[ "$(wc -l < "$work/k1")" -eq "$frames" ] || { echo "expected $frames lines of the computer game"; exit 1; }
cmp -s "$work/k1" "$work/k2" || { echo "two computer games differ"; diff "$work/k1" "$work/k2" | head; exit 1; }
# Saved just after a bought tank left the aeroplane under its parachute:
# the loaded canopy counts on from where it was, as the one never saved.
"$headless" "$map" 1000 --skirmish h3-c1c2 --seed 7 "$data" > "$work/k3" || { echo "computer game failed"; exit 1; }
"$headless" "$map" 1000 --save-at 999 --skirmish h3-c1c2 --seed 7 "$data" > "$work/k4" ||
    { echo "computer game with a save failed"; exit 1; }
cmp -s "$work/k3" "$work/k4" || { echo "the computer game with a save differs"; diff "$work/k3" "$work/k4" | head; exit 1; }
# The same two computers watched by two machines in two processes, each on
# a team of its own: the machines agree every frame.
"$headless" "$map" "$frames" --skirmish h3h4c1c2 --seed 7 --peers "$data" > /dev/null ||
    { echo "two machines disagree on the computers' game"; exit 1; }
for slots in hx c1c2; do
    "$headless" "$map" 2 --skirmish $slots "$data" > /dev/null 2>&1
    [ $? -eq 2 ] || { echo "bad slots $slots were not refused"; exit 1; }
done
echo ok
