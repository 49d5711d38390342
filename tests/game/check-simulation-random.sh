#!/bin/sh
# Fails when code draws from a generator that differs between machines:
# the C library's generators (rand, random, rand_r, the 48-bit family)
# anywhere in the game, the front end or the libraries below them (their
# presentation uses the run time's own GRand), or the game logic's
# presentation-only RandomFloat in simulation code. Only the presentation
# (game/view) may call RandomFloat. Comments do not count.
# Usage: check-simulation-random.sh <source root>
set -u
root=${1:?usage: check-simulation-random.sh <source root>}
root=${root%/}
[ -d "$root/game" ] || { echo "no game sources under $root"; exit 1; }
before='(^|[^A-Za-z0-9_.>])'
libc="$before(std::|::)?(s?rand|s?random|rand_r|[dejlmn]rand48|s?rand48|lcong48|seed48)[[:space:]]*\\("
presentation="$before(GGameLogic::RandomFloat[[:space:]]*\\(|g_GameLogic->RandomFloat[[:space:]]*\\()"
# file:line:text of every call of pattern $1 under the folders that follow.
calls() {
    pattern=$1
    shift
    for dir in "$@"; do
        [ -d "$dir" ] && grep -rnE --include='*.h' --include='*.cpp' --include='*.c' "$pattern" "$dir"
    done |
        sed -E 's#//.*$##' |
        grep -vE '^[^:]*:[0-9]+:[[:space:]]*(/\*|\*)' |
        grep -E "^[^:]*:[0-9]+:.*$pattern"
}
found=$( (calls "$libc" "$root/game" "$root/frontend" "$root/src"
          calls "$presentation" "$root/game" | grep -v -e "^$root/game/view/" -e "^$root/game/logic/frame/PresentationRandom\.cpp:") | sort -u)
if [ -n "$found" ]; then
    echo "$found"
    echo "code draws from a per-machine generator; the simulation uses the world's (GWorld::Random), presentation GRand"
    exit 1
fi
echo ok
