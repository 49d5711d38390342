#!/bin/sh
# Fails when simulation code draws from a generator that differs between
# machines: the C library's rand, or the game logic's presentation-only
# RandomFloat. Only the presentation (game/view) and the one file that
# wraps rand may. Comments do not count.
# Usage: check-simulation-random.sh <source root>
set -u
root=${1:?usage: check-simulation-random.sh <source root>}
root=${root%/}
[ -d "$root/game" ] || { echo "no game sources under $root"; exit 1; }
call='(^|[^A-Za-z0-9_.>])((std::|::)?s?rand[[:space:]]*\(|GGameLogic::RandomFloat[[:space:]]*\(|g_GameLogic->RandomFloat[[:space:]]*\()'
found=$(grep -rnE --include='*.h' --include='*.cpp' "$call" "$root/game" |
        grep -v "^$root/game/view/" |
        grep -v "^$root/game/logic/PresentationRandom\.cpp:" |
        sed -E 's#//.*$##' |
        grep -vE '^[^:]*:[0-9]+:[[:space:]]*(/\*|\*)' |
        grep -E "^[^:]*:[0-9]+:.*$call")
if [ -n "$found" ]; then
    echo "$found"
    echo "simulation code draws from a per-machine generator; use the world's (GWorld::Random)"
    exit 1
fi
echo ok
