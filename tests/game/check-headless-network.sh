#!/bin/sh
# Two machines of a network game as two processes meeting on 127.0.0.1:
# the skirmish map with two computer players beside the two idle humans
# gives over the game's transport the same hash lines as over pipes; and
# with a delay of three network frames, over a poor link (20 % of the
# datagrams lost, 20 % held back behind later ones, every one 200 ms late)
# the same lines as over pipes with that delay. (A host leaving half way:
# check-headless-host-leaves.sh.)
# check-headless-network.sh HEADLESS DATA MAP FRAMES POOR_FRAMES
set -u
headless=$1 data=$2 map=$3 frames=$4 poor=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner logs into the temporary folder: the run's own.
export TMPDIR="$work"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
run() {
    count=$1
    shift
    "$headless" "$map" "$count" --skirmish h3h4c1c2 --seed 7 --peers "$@" "$data"
}
run "$frames" > "$work/pipes" || { echo "over pipes the machines disagree"; exit 1; }
run "$frames" --network > "$work/net" || { echo "over the network the machines disagree"; exit 1; }
[ "$(wc -l < "$work/net")" -eq "$frames" ] || { echo "expected $frames lines over the network"; exit 1; }
cmp -s "$work/pipes" "$work/net" || { echo "the network changed the lines"; diff "$work/pipes" "$work/net" | head; exit 1; }
run "$poor" --delay 3 > "$work/delayed" || { echo "over pipes with a delay the machines disagree"; exit 1; }
run "$poor" --delay 3 --network --loss 0.2 > "$work/poor" || { echo "over a poor link the machines disagree"; exit 1; }
[ "$(wc -l < "$work/poor")" -eq "$poor" ] || { echo "expected $poor lines over the poor link"; exit 1; }
cmp -s "$work/delayed" "$work/poor" || { echo "the poor link changed the lines"; diff "$work/delayed" "$work/poor" | head; exit 1; }
"$headless" "$map" 8 --network "$data" > /dev/null 2>&1
[ $? -eq 2 ] || { echo "--network without --peers was not refused"; exit 1; }
"$headless" "$map" 8 --peers --loss 0.2 "$data" > /dev/null 2>&1
[ $? -eq 2 ] || { echo "--loss without --network was not refused"; exit 1; }
echo ok
