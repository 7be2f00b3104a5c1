#!/usr/bin/env bash
# fuzz.sh [seconds]: runs every fuzzer of build/fuzz for the given time on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
status=0
for fuzzer in build/fuzz/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "--- $name for ${seconds}s"
    if "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1; then
        tail -n 2 "$work.log"
    else
        cat "$work.log"; status=1
    fi
    rm -rf "$work" "$work.log"
done
exit $status
