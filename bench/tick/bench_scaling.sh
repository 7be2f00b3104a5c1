#!/usr/bin/env bash
# How the plugin's own cost grows with the server: the match of make_match.sh at 8, 16, 32 and
# 64 players, counted under callgrind like bench_tick.sh does it (SECONDS and twice as long of
# match, differenced, so set-up and exit are left out).
#   bench/tick/bench_scaling.sh [BUILD_DIR] [SECONDS] [OUT_DIR] [MATCH_ARGS...]
#   (default build/x86_64, 2, bench/tick; MATCH_ARGS go to make_match.sh, e.g. blinded=10 clouds=3)
# Prints Markdown tables (per hot path and in total, instructions per frame and per call) and
# writes OUT_DIR/scaling.dat and OUT_DIR/scaling.png: the plugin's own instructions per frame
# against the players, one line per hot path and their total (handlers and the engine functions
# they call), and the plugin's own code alone (inside qorvex.so), with 1% of the 15.15 ms tick
# marked. Instructions become time at the rate this machine runs simds at: the 64-player match
# is also run natively (user time of the whole scenario run, median of three) and the server's
# instruction count divided by that. The run's set-up and the scenario runner's own processes
# are in that time and not in the count, so the rate is low and the shares are upper bounds.
# Needs valgrind, python3 and gnuplot (Debian: apt-get install gnuplot-nox).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/x86_64}
seconds=${2:-2}
out=${3:-bench/tick}
shift $(($# < 3 ? $# : 3))
match_args=("$@")
simds=$build/host/simds
plugin=$build/src/qorvex.so
[ -x "$simds" ] && [ -f "$plugin" ] || { echo "build $build first" >&2; exit 1; }
for tool in valgrind gnuplot python3; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
sizes=(8 16 32 64)
frames=$((seconds * 66))

source bench/tick/hot_paths.sh

callgrind() { # <run> <scn>: the server's callgrind file of the run, costs in <run>.costs
    local run=$1 scn=$2
    mkdir -p "$work/$run"
    QX_EMULATOR="valgrind --tool=callgrind --callgrind-out-file=$work/$run/cg.%p" \
        bash tests/scenarios/run_scenario.sh "$simds" "$plugin" "$scn" >"$work/$run.log" 2>&1 ||
        { echo "run $run failed, see its log:" >&2; tail -5 "$work/$run.log" >&2; exit 1; }
    python3 bench/tick/callgrind_costs.py "$(ls -S "$work/$run"/cg.* | head -1)" qorvex.so "${names[@]}" \
        >"$work/$run.costs"
}

echo "counting instructions (two callgrind runs per size)..." >&2
for n in "${sizes[@]}"; do
    for len in 1 2; do
        bash bench/tick/make_match.sh $((seconds * len)) players=$n "${match_args[@]+"${match_args[@]}"}" \
            >"$work/n$n-$len.scn"
        callgrind "n$n-$len" "$work/n$n-$len.scn" &
    done
    wait
done

echo "timing the 64-player match natively (three runs)..." >&2
for rep in 1 2 3; do
    /usr/bin/time -f "%U" -o "$work/time" bash tests/scenarios/run_scenario.sh "$simds" "$plugin" \
        "$work/n64-2.scn" >/dev/null 2>&1 || true
    cat "$work/time"
done | sort -g | sed -n 2p >"$work/n64.time"

python3 - "$work" "$out" "$frames" "${sizes[*]}" "${paths[@]}" <<'PY'
import sys
work, out, frames, sizes = sys.argv[1], sys.argv[2], int(sys.argv[3]), [int(s) for s in sys.argv[4].split()]
paths = [p.split("|", 1) for p in sys.argv[5:]]
tick_ms = 15.15

def costs(run):
    d = {}
    for line in open(f"{work}/{run}.costs"):
        k, v = line.rsplit(" ", 1)
        d[k] = int(v)
    return d

rows = {}
for n in sizes:
    a, b = costs(f"n{n}-1"), costs(f"n{n}-2")
    per = lambda k: (b[k] - a[k]) / frames
    rows[n] = {"module": per("module"), "total": per("total")}
    for label, name in paths:
        rows[n][label] = (per("calls:" + name), per("incl:" + name))
    rows[n]["paths"] = sum(rows[n][l][1] for l, _ in paths)
# Instructions per millisecond of processor time: the whole 64-player run, natively timed.
ms = float(open(f"{work}/n64.time").read()) * 1000
rate = costs(f"n{sizes[-1]}-2")["total"] / ms
one_percent = rate * tick_ms / 100

print(f"The plugin's own instructions per frame (inside `qorvex.so`; {frames} frames differenced), and by hot")
print("path (the handler and the engine functions it calls):\n")
head = ("| players | plugin's own | share of the tick (at most) | hot paths together | share of the tick (at most) |"
        + "".join(f" {l} |" for l, _ in paths))
print(head)
print("|---:" * (5 + len(paths)) + "|")
for n in sizes:
    r = rows[n]
    print(f"| {n} | {r['module']:,.0f} | {r['module'] / one_percent / 100:.3%} | {r['paths']:,.0f} | "
          f"{r['paths'] / one_percent / 100:.3%} |" + "".join(f" {r[l][1]:,.0f} |" for l, _ in paths))
print()
print("Per call (calls per frame in brackets):\n")
print("| players |" + "".join(f" {l} |" for l, _ in paths))
print("|---:" * (1 + len(paths)) + "|")
for n in sizes:
    r = rows[n]
    cells = []
    for l, _ in paths:
        calls, incl = r[l]
        cells.append(f" {incl / calls:,.0f} ({calls:,.1f}) |" if calls else " – |")
    print(f"| {n} |" + "".join(cells))
print()
print(f"1% of the tick is {one_percent:,.0f} instructions at this machine's rate for simds "
      f"({rate / 1000:,.0f} per microsecond of user time, set-up included: the shares are upper bounds).")

with open(f"{out}/scaling.dat", "w") as f:
    f.write("# players plugin_own hot_paths " + " ".join(l.replace(" ", "_") for l, _ in paths) + "\n")
    for n in sizes:
        r = rows[n]
        f.write(f"{n} {r['module']:.0f} {r['paths']:.0f} "
                + " ".join(f"{max(r[l][1], 1):.0f}" for l, _ in paths) + "\n")
with open(f"{work}/one_percent", "w") as f:
    f.write(f"{one_percent:.0f}\n")
PY

one_percent=$(cat "$work/one_percent")
plot_lines="'$out/scaling.dat' using 1:3 with linespoints lw 3 pt 7 lc rgb 'black' title 'hot paths together'"
plot_lines+=", '' using 1:2 with linespoints lw 2 dt 3 pt 6 lc rgb 'gray40' title \"plugin's own code only\""
col=4
colours=(009e73 56b4e9 e69f00 cc79a7 d55e00 0072b2 9400d3)
for p in "${paths[@]}"; do
    plot_lines+=", '' using 1:$col with linespoints lw 2 pt $((col + 2)) lc rgb '#${colours[col - 4]}' title '${p%%|*}'"
    col=$((col + 1))
done
gnuplot <<GP
set terminal pngcairo size 960,640 font ",11"
set output '$out/scaling.png'
set title "Qorvex: the plugin's own instructions per server frame (66 ticks, every protection on)"
set xlabel "players"
set ylabel "instructions per frame (log scale)"
set logscale xy
set xtics (8, 16, 32, 64)
set xrange [7:72]
set yrange [50:$((one_percent * 3))]
set format y "%.0s%c"
set key outside right center
set grid
set arrow from 7,$one_percent to 72,$one_percent nohead lw 2 dt 2 lc rgb 'red'
set label "1% of the 15.15 ms tick" at 8,$((one_percent * 13 / 10)) textcolor rgb 'red'
plot $plot_lines
GP
echo "wrote $out/scaling.png and $out/scaling.dat" >&2
