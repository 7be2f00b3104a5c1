#!/usr/bin/env bash
# The plugin's share of a 66-tick frame in a 64-player match with every protection on:
#   bench/tick/bench_tick.sh [BUILD_DIR] [SECONDS] [TIMED_SECONDS]   (default build/x86_64, 2, 30)
#
# simds plays the match of make_match.sh for SECONDS and for twice as long, with the plugin and
# without it (-noplugins); the difference between the two lengths is SECONDS × 66 frames of
# match alone, set-up and exit left out. Each of the four runs is counted under callgrind
# (instructions, which do not move with machine load). The same is timed natively with
# TIMED_SECONDS of match (processor time of simds, median of five). One more callgrind run per
# hot path collects only inside the plugin's handler for it and counts the heap allocations made there (calls of malloc, calloc, realloc
# and operator new from inside the module). Prints Markdown tables: the README's.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/x86_64}
seconds=${2:-2}
timed=${3:-30}
simds=$build/host/simds
plugin=$build/src/qorvex.so
[ -x "$simds" ] && [ -f "$plugin" ] || { echo "build $build first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_tick.XXXXXX")
trap 'rm -rf "$work"' EXIT
tick_ms=15.15
frames=$((seconds * 66))

source bench/tick/hot_paths.sh

for len in 1 2; do
    bash bench/tick/make_match.sh $((seconds * len)) >"$work/plugin$len.scn"
    bash bench/tick/make_match.sh $((seconds * len)) noplugin >"$work/bare$len.scn"
    bash bench/tick/make_match.sh $((timed * len)) >"$work/timed_plugin$len.scn"
    bash bench/tick/make_match.sh $((timed * len)) noplugin >"$work/timed_bare$len.scn"
done

# The scenario runner prepares the game directory under the same "emulator": the largest
# callgrind file of a run is the server's.
callgrind() { # <out-prefix> <scn> [valgrind options...]
    local out=$1 scn=$2
    shift 2
    mkdir -p "$work/$out"
    QX_EMULATOR="valgrind --tool=callgrind $* --callgrind-out-file=$work/$out/cg.%p" \
        bash tests/scenarios/run_scenario.sh "$simds" "$plugin" "$scn" >"$work/$out.log" 2>&1 ||
        { echo "run $out failed, see its log:" >&2; tail -5 "$work/$out.log" >&2; exit 1; }
    ls -S "$work/$out"/cg.* | head -1 >"$work/$out.file"
}

echo "counting instructions (four callgrind runs, then one per hot path)..." >&2
callgrind plugin1 "$work/plugin1.scn" &
callgrind plugin2 "$work/plugin2.scn" &
wait
callgrind bare1 "$work/bare1.scn" &
callgrind bare2 "$work/bare2.scn" &
wait
# GameFrame is not a per-event path: its allocations are not counted. The pattern names the
# handler itself from its first letter: one with a leading "*" also matches the hook layer's
# InvokeMember<&Handler...>, whose entry turns collecting on and the handler's own entry off
# again, so that nothing inside the handler was seen. (A space in a pattern would split the
# emulator's command line: "?" stands for it.)
for i in 0 1 2 3 4 5; do
    callgrind "hot$i" "$work/plugin1.scn" --collect-atstart=no "--toggle-collect=${names[$i]}*" \
        "--toggle-collect=(anonymous?namespace)::${names[$i]}*" &
    [ "$i" = 2 ] && wait
done
wait

for run in plugin1 plugin2 bare1 bare2 hot0 hot1 hot2 hot3 hot4 hot5; do
    python3 bench/tick/callgrind_costs.py "$(cat "$work/$run.file")" qorvex.so "${names[@]}" >"$work/$run.costs"
done

echo "timing (five native runs of each)..." >&2
cpu_time() { # <scn> -> median processor seconds of simds
    local scn=$1 t
    for rep in 1 2 3 4 5; do
        /usr/bin/time -f "%U %S" -o "$work/time" bash tests/scenarios/run_scenario.sh "$simds" "$plugin" "$scn" \
            >/dev/null 2>&1 || true
        awk '{ print $1 + $2 }' "$work/time"
    done | sort -g | sed -n 3p
}
for run in plugin1 plugin2 bare1 bare2; do
    cpu_time "$work/timed_$run.scn" >"$work/$run.time"
done

python3 - "$work" "$frames" "$tick_ms" "$((timed * 66))" "${paths[@]}" <<'PY'
import sys
work, frames, tick_ms, timed_frames = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
paths = [p.split("|", 1) for p in sys.argv[5:]]

def costs(run):
    out = {}
    for line in open(f"{work}/{run}.costs"):
        k, v = line.rsplit(" ", 1)
        out[k] = int(v)
    return out

def seconds(run):
    return float(open(f"{work}/{run}.time").read())

p1, p2, b1, b2 = (costs(r) for r in ("plugin1", "plugin2", "bare1", "bare2"))
hot = [costs(f"hot{i}") for i in range(6)]
per_frame = lambda a, b, k: (b[k] - a[k]) / frames
module = per_frame(p1, p2, "module")
with_plugin = per_frame(p1, p2, "total")
bare = per_frame(b1, b2, "total")
t_plugin = (seconds("plugin2") - seconds("plugin1")) / timed_frames * 1000
t_bare = (seconds("bare2") - seconds("bare1")) / timed_frames * 1000
print(f"Per frame of the match (64 players, 66 ticks; instructions over {frames} frames, time over {timed_frames}):\n")
print("| | instructions | share of the 15.15 ms tick |")
print("|---|---:|---:|")
print(f"| plugin's own code (inside `qorvex.so`) | {module:,.0f} | "
      f"{module / max(with_plugin, 1) * t_plugin / tick_ms:.3%} |")
print(f"| server with the plugin, all of it | {with_plugin:,.0f} | {t_plugin / tick_ms:.2%} |")
print(f"| server without the plugin | {bare:,.0f} | {t_bare / tick_ms:.2%} |")
print(f"| the plugin's whole effect (difference) | {with_plugin - bare:,.0f} | "
      f"{(t_plugin - t_bare) / tick_ms:.3%} |")
print()
print("| hot path | calls per frame | instructions per call (handler and what it calls) | per frame | heap allocations |")
print("|---|---:|---:|---:|---:|")
for i, (label, name) in enumerate(paths):
    calls = per_frame(p1, p2, "calls:" + name)
    incl = per_frame(p1, p2, "incl:" + name)
    allocs = f"{hot[i]['allocs']} in {p1['calls:' + name]:,} calls" if i < len(hot) else "not counted"
    print(f"| {label} | {calls:,.1f} | {incl / calls if calls else 0:,.0f} | {incl:,.0f} | {allocs} |")
print()
print("Share of the tick: processor time per frame (median of five runs, lengths differenced), the plugin's own code")
print("apportioned from the server's time by its share of the instructions.")
PY
