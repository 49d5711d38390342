#!/bin/sh
# A ferry crossing on the skirmish map's lake, by the orders a player
# sends: the ferry docks at the west jetty, the tank drives aboard, the
# ferry backs across to the east jetty and lets the tank roll ashore. Two
# runs give the same hashes, runs saved and loaded while the tank rolls
# aboard, while the ferry sails and while the tank rolls ashore agree with
# them, the tank rides the ferry in the middle and stands on the east bank
# at the end.
# check-ferry.sh HEADLESS DATA MAP FERRY DOCK_WEST DOCK_EAST TANK
set -u
headless=$1 data=$2 map=$3 ferry=$4 west=$5 east=$6 tank=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export TMPDIR="$work"
frames=760
# A world index as the two little-endian bytes of a selection, and as the
# four of an order's unit target.
u16() { printf '%02X %02X' $(($1 & 255)) $(($1 >> 8)); }
u32() { printf '%s 00 00' "$(u16 "$1")"; }
order() { printf '%s 02 %s 01 %s 03 %s\n' "$1" "$(u16 "$2")" "$3" "$(u16 "$2")"; }
{
    echo '# the ferry docks west (task 43), the tank goes aboard (16),'
    echo '# the ferry docks east, then unloads all (22)'
    order 5 "$ferry" "2B 01 $(u32 "$west")"
    order 120 "$tank" "10 01 $(u32 "$ferry")"
    order 300 "$ferry" "2B 01 $(u32 "$east")"
    order 600 "$ferry" "16 00"
} > "$work/cross.txt"
# One player alone on the map (a skirmish of one human): started on its own
# the map's other side is the computer's, whose game is no part of this.
run() { "$headless" "$map" "$@" --skirmish h --commands "$work/cross.txt" --where "$ferry,$tank" "$data"; }
run $frames > "$work/a" || { echo "first run failed"; exit 1; }
run $frames > "$work/b" || { echo "second run failed"; exit 1; }
cmp -s "$work/a" "$work/b" || { echo "two runs differ"; diff "$work/a" "$work/b" | head; exit 1; }
[ "$(grep -c '^[0-9]' "$work/a")" -eq "$frames" ] || { echo "expected $frames frames"; exit 1; }
for save in 200 450 605; do
    run $frames --save-at $save > "$work/s$save" || { echo "run saved at $save failed"; exit 1; }
    cmp -s "$work/a" "$work/s$save" || { echo "the run saved at $save differs"; diff "$work/a" "$work/s$save" | head; exit 1; }
done
# Half way the tank rides the ferry, which is off both jetties.
run 400 > "$work/m" || { echo "short run failed"; exit 1; }
awk -v f="$ferry" -v t="$tank" '
    $1 == "unit" && $2 == f { x = $3 }
    $1 == "unit" && $2 == t { carrier = $5 }
    END { exit !(carrier == f && x > 172 && x < 188) }' "$work/m" || { echo "the tank is not aboard the sailing ferry"; grep '^unit' "$work/m"; exit 1; }
# At the end the ferry lies at the east jetty and the tank stands ashore
# east of it, carried by nobody.
awk -v f="$ferry" -v t="$tank" '
    $1 == "unit" && $2 == f { fx = $3 }
    $1 == "unit" && $2 == t { tx = $3; carrier = $5 }
    END { exit !(fx > 188 && carrier == -1 && tx > fx + 5) }' "$work/a" || { echo "the tank did not cross"; grep '^unit' "$work/a"; exit 1; }
echo ok
