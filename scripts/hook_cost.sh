#!/usr/bin/env bash
# Instructions per hooked virtual call, counted rather than timed, so the figures do not move
# with machine load: scripts/hook_cost.sh [build-dir ...]   (default build/x86_64)
#
# Runs bench/hook_cost (built in each tree) for N and 2N calls of each kind and prints the
# difference divided by N, which leaves out start-up and exit. Counted with callgrind where
# the tree's programs run natively, and with qemu translating one instruction per block
# (-singlestep) and logging each block run where they run under emulation (the i386 tree on a
# kernel without 32-bit support: valgrind's x86 tool is itself a 32-bit program). Both count
# every instruction retired; on x86_64 they agree exactly.
#
# direct   - a virtual call through an untouched vtable (the loop around it included)
# hooked   - the same call on an instance with one pre hook answering MRES_IGNORED
# unhooked - an instance nobody hooked whose class vtable is patched for another instance
set -euo pipefail
cd "$(dirname "$0")/.."

count_native() { # <program> <args...>
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
        awk '/Collected :/ { print $NF }'
}

count_emulated() { # <emulator...> -- <program> <args...>
    local emu=()
    while [ "$1" != "--" ]; do emu+=("$1"); shift; done
    shift
    "${emu[@]}" -singlestep -d exec,nochain -D /dev/stdout "$@" | grep -c '^Trace'
}

[ $# -gt 0 ] || set -- build/x86_64
for dir in "$@"; do
    prog=$dir/bench/hook_cost
    [ -x "$prog" ] || { echo "$prog missing: ninja -C $dir hook_cost" >&2; exit 1; }
    if grep -q '^QX_EMULATED:INTERNAL=ON$' "$dir/CMakeCache.txt" 2>/dev/null; then
        emu=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$dir/CMakeCache.txt" | tr ';' ' ')
        [ -n "$emu" ] || emu="qemu-i386 -L /"
        # shellcheck disable=SC2086
        counter() { count_emulated $emu -- "$@"; }
        n=10000 how="qemu"
    else
        counter() { count_native "$@"; }
        n=1000000 how="callgrind"
    fi
    echo "$dir ($how, instructions per call):"
    for kind in direct hooked unhooked; do
        one=$(counter "$prog" "$kind" "$n")
        two=$(counter "$prog" "$kind" $((2 * n)))
        awk -v k="$kind" -v a="$one" -v b="$two" -v n="$n" 'BEGIN { printf "  %-9s %6.1f\n", k, (b - a) / n }'
    done
done
