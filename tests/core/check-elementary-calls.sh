#!/bin/sh
# Fails when core or game code calls the C library's elementary functions.
# Peers may link different C libraries whose sin, exp, pow, ... round
# differently, so simulation code uses GMath (core/math/Elementary.h)
# instead; sqrt, fabs, floor and the like are exact and stay allowed.
# Comments do not count. Usage: check-elementary-calls.sh <source root>
set -u
root=${1:?usage: check-elementary-calls.sh <source root>}
root=${root%/}
names='sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|exp2|expm1|log|log2|log10|log1p|pow|cbrt|hypot|erf|erfc|tgamma|lgamma'
# A plain, std:: or :: qualified call; member calls (.log(, ->exp() and
# other classes' functions (Foo::log() are not the C library's.
call="(^|[^A-Za-z0-9_.>:])(std::|::|__builtin_)?($names)[fl]?[[:space:]]*\\("
dirs=
for d in src/core game; do
    [ -d "$root/$d" ] && dirs="$dirs $root/$d"
done
[ -n "$dirs" ] || { echo "no core or game sources under $root"; exit 1; }
# file:line:text -> drop the maths implementation itself, strip // comments,
# drop lines inside block comments that start with * or /*.
found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.inl' \
            "$call" $dirs |
        grep -v '/src/core/math/Elementary\.' |
        sed -E 's#//.*$##' |
        grep -vE '^[^:]*:[0-9]+:[[:space:]]*(/\*|\*)' |
        grep -E "^[^:]*:[0-9]+:.*$call")
if [ -n "$found" ]; then
    echo "$found"
    echo "found $(echo "$found" | wc -l) calls of C library elementary functions; use GMath (core/math/Elementary.h)"
    exit 1
fi
echo "no C library elementary functions in core or game code"
