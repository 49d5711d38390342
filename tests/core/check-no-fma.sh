#!/bin/sh
# Fails when a library of the simulation holds a fused multiply-add: one
# rounding instead of two gives other bits than a machine without it, and
# lock step parts. Lists each instruction with its object and function.
#   check-no-fma.sh OBJDUMP LIBRARY_OR_OBJECT...
#   check-no-fma.sh --self-test OBJDUMP CXX
# The self-test compiles a product-sum with contraction allowed for a target
# with FMA and expects the check to find it (exit 77 when the compiler has
# no such target).
set -u
if [ "${1:-}" = "--self-test" ]; then
    objdump=$2 cxx=$3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    printf 'float FusedFixture(float a, float b, float c) { return a * b + c; }\n' > "$work/fused.cpp"
    "$cxx" -O2 -mfma -ffp-contract=fast -c "$work/fused.cpp" -o "$work/fused.o" 2>/dev/null ||
        { echo "the compiler has no target with fused multiply-add"; exit 77; }
    if sh "$0" "$objdump" "$work/fused.o" > "$work/out"; then
        echo "the check passed an object with a fused multiply-add"
        exit 1
    fi
    grep -q 'FusedFixture' "$work/out" || { echo "the check did not name the function"; cat "$work/out"; exit 1; }
    echo ok
    exit 0
fi
objdump=${1:?usage: check-no-fma.sh OBJDUMP LIBRARY_OR_OBJECT...}
shift
[ $# -gt 0 ] || { echo "no library given"; exit 1; }
for file in "$@"; do
    [ -f "$file" ] || { echo "$file: not found"; exit 1; }
done
# x86 FMA3/FMA4/AVX-512 (vfmadd231ps, vfnmsub213sd, vfmaddsubps, vfcmaddcph,
# v4fmaddps) and AArch64 (fmadd, fnmsub, fmla, fmls).
found=$("$objdump" -d -C --no-show-raw-insn "$@" | awk '
    /^In archive / { next }
    /: +file format / { object = $1; sub(/:$/, "", object); next }
    /^[0-9a-f]+ <.*>:$/ { function_ = $0; sub(/^[0-9a-f]+ </, "", function_); sub(/>:$/, "", function_); next }
    {
        line = $0
        sub(/^[ \t]*[0-9a-f]+:[ \t]*/, "", line)
        split(line, word, /[ \t]+/)
        if (word[1] ~ /^(v4?f[cn]?m(add|sub)|f(n)?m(add|sub)$|fml[as]$)/)
            print object ": " function_ ": " word[1]
    }')
if [ -n "$found" ]; then
    echo "$found" | sort | uniq -c | sort -rn | head -50
    echo "$(echo "$found" | wc -l) fused multiply-add instructions: the build let contraction in"
    exit 1
fi
echo ok
