#!/bin/sh
# Purchases, deliveries and a support through the real commands on the
# first scenario map: an order of 12 riflemen, 3 medics and a truck flies in
# as three loads (8 riflemen; 4 riflemen and the medics; the truck), a
# filled truck is bought at the landing zone, and a reconnaissance flight
# is called once it has recharged. Two runs give the same hashes, a run
# saved and loaded while the loads are on their way agrees with them, and
# each command changes the state from its frame on. Runs saved while the
# second load's riflemen rope down and while the truck's helicopter flies
# in with its wire (the world's wires and chains) agree too.
# check-supplies.sh HEADLESS DATA MAP FRAMES SAVE_AT ROPE_SAVE_AT WIRE_SAVE_AT
set -u
headless=$1 data=$2 map=$3 frames=$4 save=$5 ropesave=$6 wiresave=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
# The runner's log goes to the temporary folder.
export TMPDIR="$work"
order='4 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 41 00 00 60 41 10 00 00 00 20 00 75 6e 69 74 73 2f 51 5a 52 20 2d 20 49 6e 66 61 6e 74 72 79 2f 52 61 6e 67 65 72 2e 75 6e 69 74 0c 00 00 00 00 00 00 00 00 1f 00 75 6e 69 74 73 2f 51 5a 52 20 2d 20 49 6e 66 61 6e 74 72 79 2f 4d 65 64 69 63 2e 75 6e 69 74 03 00 00 00 00 00 00 00 00 1f 00 75 6e 69 74 73 2f 51 5a 52 20 2d 20 56 65 68 69 63 6c 65 73 2f 54 72 75 63 6b 2e 75 6e 69 74 01 00 00 00 00 00 00 00 00 40 06 00 00'
# World index 14 is the landing zone of the map (after the placed units and the house).
buy='10 07 00 00 00 00 0e 00 00 00 bc 02 00 00 00 00 00 00 00 00 00 00 1f 00 75 6e 69 74 73 2f 51 5a 52 20 2d 20 56 65 68 69 63 6c 65 73 2f 54 72 75 63 6b 2e 75 6e 69 74 01'
recon='1802 09 00 00 00 00 2a 00 00 00 64 00 00 00 00 00 48 42 00 00 48 42'
printf '%s\n%s\n%s\n' "$order" "$buy" "$recon" > "$work/all.txt"
printf '%s\n%s\n' "$order" "$buy" > "$work/norecon.txt"
printf '%s\n%s\n' "$order" "$recon" > "$work/nobuy.txt"
run() { "$headless" "$map" "$frames" "$@" "$data"; }
run --commands "$work/all.txt" > "$work/a" || { echo "first run failed"; exit 1; }
grep -c "Go Here" "$work/headless.log" > "$work/loads"
run --commands "$work/all.txt" > "$work/b" || { echo "second run failed"; exit 1; }
run --commands "$work/all.txt" --save-at "$save" > "$work/c" || { echo "run with a save failed"; exit 1; }
run --commands "$work/norecon.txt" > "$work/d" || { echo "run without the support failed"; exit 1; }
run --commands "$work/nobuy.txt" > "$work/e" || { echo "run without the purchase failed"; exit 1; }
run --commands "$work/all.txt" --save-at "$ropesave" > "$work/r" || { echo "run saved while roping failed"; exit 1; }
run --commands "$work/all.txt" --save-at "$wiresave" > "$work/w" || { echo "run saved with the wire up failed"; exit 1; }
[ "$(wc -l < "$work/a")" -eq "$frames" ] || { echo "expected $frames lines"; exit 1; }
[ "$(cat "$work/loads")" -eq 3 ] || { echo "expected three loads, the log shows $(cat "$work/loads")"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
cmp -s "$work/a" "$work/c" || { echo "the run with a save differs"; diff "$work/a" "$work/c" | head; exit 1; }
cmp -s "$work/a" "$work/r" || { echo "the run saved while roping differs"; diff "$work/a" "$work/r" | head; exit 1; }
cmp -s "$work/a" "$work/w" || { echo "the run saved with the wire up differs"; diff "$work/a" "$work/w" | head; exit 1; }
# The support and the purchase each change the state from their frame on.
[ "$(head -n 1802 "$work/a")" = "$(head -n 1802 "$work/d")" ] || { echo "frames before the support differ"; exit 1; }
[ "$(sed -n 1803p "$work/a")" != "$(sed -n 1803p "$work/d")" ] || { echo "the support changed nothing"; exit 1; }
[ "$(head -n 10 "$work/a")" = "$(head -n 10 "$work/e")" ] || { echo "frames before the purchase differ"; exit 1; }
[ "$(sed -n 11p "$work/a")" != "$(sed -n 11p "$work/e")" ] || { echo "the purchase changed nothing"; exit 1; }
echo ok
