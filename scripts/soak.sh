#!/usr/bin/env bash
# soak.sh [minutes] [wall-seconds] [seed]: a night of abuse, compressed. Runs simds of the
# sanitizer tree (build/x86_64-san, or $QX_SOAK_TREE) with the plugin at 64 players for the given
# simulated minutes (default 60) of a scenario from scripts/soak_scenario.py, stopped after
# wall-seconds (default 7200) whatever happens. Samples simds's resident memory at every simulated
# minute and ends with a report: sanitizer findings, honest players removed, memory after
# warm-up, the plugin's logs (rotated, every line stamped, nothing missing). Not part of CI.
# Everything stays in build/soak/, or $QX_SOAK_OUT (scenario, output, memory samples, game
# directory), so runs on two trees can go side by side.
# Exit status 0 when every check of the report holds.
set -uo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
limit=${2:-7200}
seed=${3:-1}
tree=${QX_SOAK_TREE:-build/x86_64-san}
simds=$tree/host/simds
plugin=$PWD/$tree/src/qorvex.so
out=${QX_SOAK_OUT:-build/soak}
[ -x "$simds" ] && [ -f "$plugin" ] || { echo "soak: build $tree first (simds and qorvex.so)"; exit 2; }

rm -rf "$out" && mkdir -p "$out"
game=$out/game/cstrike
${QX_EMULATOR:-} "$simds" -prepare "$game" -plugin "$plugin" >/dev/null || exit 2
python3 scripts/soak_scenario.py --minutes "$minutes" --players 64 --seed "$seed" >"$out/soak.scn" || exit 2

# simds writes through a pipe to the sampler below; a sanitizer report goes to stderr. ASan's
# quarantine of freed memory (256 MiB by default) would fill for most of the hour and read as
# growth; a small one is full within the warm-up, so the memory trend is the program's.
mkfifo "$out/stdout.fifo"
start=$(date +%s)
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    timeout "$limit" ${QX_EMULATOR:-} "$simds" -game "$game" -maxplayers 64 -http -qx_http_timeout 1 \
    +map de_dust2 +qx_authhost '"http://{http}/auth"' -script "$out/soak.scn" \
    >"$out/stdout.fifo" 2>"$out/stderr.log" &
pid=$!
# The sampler reads simds's memory, not that of timeout (or of an emulator's wrapper); simds
# starts once the pipe below is open.
sim=
echo "minute,wall_seconds,rss_kib,heap_kib" >"$out/rss.csv"
m= rss=
# Kept: what players were told on removal and refusal, scenario errors, failed expectations and
# the minute marks (with the memory at that moment); the rest is only counted.
lines=0
while IFS= read -r line; do
    lines=$((lines + 1))
    case "$line" in
    "soak minute "*)
        [ -n "$sim" ] || sim=$(pgrep -P "$pid" | head -n 1)
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$sim/status" 2>/dev/null || true)
        m=${line#soak minute } ;;
    # The scenario's sim_heap, right after the minute mark.
    "heap in use: "*)
        heap=${line#heap in use: }
        heap=$(( ${heap%% *} / 1024 ))
        echo "$m,$(( $(date +%s) - start )),${rss:-0},$heap" >>"$out/rss.csv"
        [ $((m % 10)) -eq 0 ] && echo "soak: minute $m, RSS ${rss:-?} KiB, heap $heap KiB, $(( $(date +%s) - start )) s" ;;
    "    [kicked "* | "    [refused "* | *SCENARIO* | *FAILED* | *expect*) echo "$line" >>"$out/kept.log" ;;
    esac
done <"$out/stdout.fifo"
wait "$pid"
rc=$?
wall=$(( $(date +%s) - start ))
touch "$out/kept.log"

status=0
fail() { echo "FAIL: $*"; status=1; }
count() { grep -c "$@" 2>/dev/null || true; }
sent() { sed -n "s|^// soak-count $1 ||p" "$out/soak.scn"; }

echo
echo "=== soak report: $(sent simulated_seconds) simulated seconds at 64 players in ${wall}s, seed $seed, tree $tree"
echo "simds exit status $rc ($lines console lines)"
[ "$rc" -eq 0 ] || fail "simds ended with status $rc (124: the wall-clock limit; 1: a scenario error or a failed expectation)"
grep -E "SCENARIO ERROR|FAILED" "$out/kept.log" | head -n 5

findings=$(grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$out/stderr.log" || true)
echo "sanitizer findings: $findings"
[ "$findings" -eq 0 ] || { fail "sanitizer findings, see $out/stderr.log"; grep -m3 -E "ERROR:|runtime error:" "$out/stderr.log"; }

# Honest players are removed only by the war-mode change, which removes everybody by design.
honest=$(grep -E '^    \[(kicked|refused) Honest' "$out/kept.log" | grep -v "qx_warmode changed" || true)
echo "honest players removed: $(printf '%s' "$honest" | grep -c . || true)"
[ -z "$honest" ] || { fail "honest players removed"; printf '%s\n' "$honest" | head -n 5; }

echo "removals of abusers by reason:"
grep -E '^    \[kicked Churn' "$out/kept.log" | sed -E 's/^    \[kicked [^]]*\] //; s/"[^"]*"/"…"/g; s/[0-9]+(\.[0-9]+)?/N/g' |
    sort | uniq -c | sort -rn | head -n 12
echo "refused at connect: $(count -E '^    \[refused ' "$out/kept.log")"
echo "sent: $(sed -n 's|^// soak-count ||p' "$out/soak.scn" | tr '\n' ' ')"
cheats=$(grep -cE '^    \[kicked Churn[A-Za-z]+\] .*(cvar violation|must be set|Banned)' "$out/kept.log" || true)
echo "cheaters and broken settings caught: $cheats (cheater joins attempted: $(sent cheaters); a join waits for a free abuser slot, and an abuser may leave before he is caught)"

# Memory: flat over the second half of the run. Level-sized buffers (a map's entity text in
# simds, the plugin's filtered copy once qx_removals is on: ~300 KiB each) appear at the first
# map change or flip that needs them and stay, one per kind; by half-time they are there. Judged on the heap
# by the allocator's own count (sim_heap): under AddressSanitizer resident memory also holds the
# quarantine of freed blocks, per-size-class caches and a record of every distinct allocation
# stack, which creep for the whole hour while the program's allocations are flat; glibc's
# resident memory moves with fragmentation. Resident memory is reported beside it.
python3 - "$out/rss.csv" <<'EOF' || status=1
import csv, sys
rows = [(int(r["minute"]), int(r["rss_kib"]), int(r["heap_kib"])) for r in csv.DictReader(open(sys.argv[1]))
        if int(r["rss_kib"]) > 0]
if len(rows) < 12:
    print("FAIL: too few memory samples (%d)" % len(rows)); sys.exit(1)
warm = max(5, rows[-1][0] // 2)
after = [r for r in rows if r[0] >= warm]
def trend(col):
    n = len(after)
    mx = sum(r[0] for r in after) / n
    my = sum(r[col] for r in after) / n
    slope = sum((r[0] - mx) * (r[col] - my) for r in after) / sum((r[0] - mx) ** 2 for r in after)
    # Growth over the rest of the run by the trend line, against the level at the end of warm-up.
    return slope, slope * (after[-1][0] - after[0][0]) / after[0][col] * 100
for col, what in ((1, "RSS"), (2, "heap")):
    slope, growth = trend(col)
    print("%s: %d KiB at minute %d, %d KiB at minute %d (end of warm-up), %d KiB at minute %d; peak %d KiB; "
          "trend after warm-up %+.1f KiB per simulated minute (%+.2f%% over the rest of the run)"
          % (what, rows[0][col], rows[0][0], after[0][col], after[0][0], after[-1][col], after[-1][0],
             max(r[col] for r in rows), slope, growth))
if trend(2)[1] > 2:
    print("FAIL: the heap grows after warm-up"); sys.exit(1)
EOF

# Logs: rotated files beside the current one, every line stamped and whole, and the events the
# scenario caused all written: each lock violation set back, each logged setting change, each ban.
logs=$game/addons/qx_logs
echo "logs: $(ls "$logs" | tr '\n' ' ')"
echo "log bytes: $(cat "$logs"/*.log | wc -c), rotated files: $(ls "$logs" | grep -cvE '^(qorvex|qx_bans)\.log$' || true)"
# The scenario's filler (lines of '#') runs up to the first line the plugin appended.
bad=$(cat "$logs"/*.log | grep -vE '^#+$' | grep -cvE '^#*\[[0-9]{2}/[0-9]{2}/[0-9]{2}-[0-9]{2}:[0-9]{2}\] ' || true)
[ "$bad" -eq 0 ] || fail "$bad log lines without a time stamp"
for f in "$logs"/*.log; do
    [ -z "$(tail -c 1 "$f")" ] || fail "$f ends inside a line"
done
forced=$(cat "$logs"/*.log | grep -c 'forced to' || true)
[ "$forced" -ge "$(sent lock_violations)" ] || fail "$forced lock set-backs logged for $(sent lock_violations) violations"
flips=$(cat "$logs"/*.log | grep -c 'qx_allowcashcalling changed now' || true)
[ "$flips" -eq "$(sent logged_flips)" ] || fail "$flips qx_allowcashcalling changes logged, $(sent logged_flips) made"
bans=$(grep -cE '^    \[kicked [^]]*\] .*Banned' "$out/kept.log" || true)
banlines=$(cat "$logs"/qx_bans*.log 2>/dev/null | grep -cE 'Reason|No reason recorded' || true)
[ "$banlines" -ge "$bans" ] || fail "$banlines ban log lines for $bans bans"
echo "logged: $forced lock set-backs ($(sent lock_violations) violations), $flips logged setting changes, $banlines ban lines ($bans bans)"
[ "$(ls "$logs" | grep -cvE '^(qorvex|qx_bans)\.log$' || true)" -gt 0 ] || fail "no log was rotated"

[ "$status" -eq 0 ] && echo "=== soak: every check held" || echo "=== soak: FAILED"
exit $status
