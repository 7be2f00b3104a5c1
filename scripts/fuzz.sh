#!/usr/bin/env bash
# fuzz.sh [seconds] [targets...]: runs the fuzzers of build/fuzz (all, or the named ones, with or
# without the fuzz_ prefix) for the given time each on a copy of their seed corpus, and prints
# one line per target: executions, run time, corpus size and the outcome. A failing input is
# kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
fuzzers=()
if [ $# -eq 0 ]; then
    for fuzzer in build/fuzz/fuzz/fuzz_*; do
        [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
    done
else
    for name in "$@"; do
        fuzzers+=("build/fuzz/fuzz/fuzz_${name#fuzz_}")
    done
fi
findings=build/fuzz/findings
mkdir -p "$findings"
status=0
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    if [ ! -x "$fuzzer" ]; then
        echo "--- $name: not built"; status=1; continue
    fi
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    start=$(date +%s)
    if "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/$name-" "$work" \
        >"$work.log" 2>&1; then
        outcome=ok
    else
        outcome=FAILED; status=1
    fi
    elapsed=$(( $(date +%s) - start ))
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work.log" | tail -n 1)
    echo "--- $name: ${execs:-?} executions in ${elapsed}s, corpus $(ls "$work" | wc -l) inputs: $outcome"
    [ "$outcome" = ok ] || cat "$work.log"
    rm -rf "$work" "$work.log"
done
exit $status
