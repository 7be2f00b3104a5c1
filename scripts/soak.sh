#!/usr/bin/env bash
# soak.sh [minutes] [wall-seconds] [seed]: a night of abuse, compressed. Runs simds of the
# sanitizer tree (build/x86_64-san, or $QX_SOAK_TREE) with the plugin at 64 players for the given
# simulated minutes (default 60) of a scenario from scripts/soak_scenario.py, stopped after
# wall-seconds (default 7200) whatever happens. Samples simds's resident memory and heap at every
# simulated minute and at the scenario's checkpoints, and ends with a report: sanitizer findings,
# honest players removed, the abuse that reached a connected player, memory growth between
# checkpoints, the plugin's logs (rotated, every line stamped, nothing missing). Not part of CI.
# $QX_SOAK_SCENARIO_ARGS is passed on to the generator (e.g. "--checkpoint-every 2" for a short
# run, "--keep-records" to see the memory judgement fail on growth that is real).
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
# shellcheck disable=SC2086 # the generator's extra options are words
python3 scripts/soak_scenario.py --minutes "$minutes" --players 64 --seed "$seed" ${QX_SOAK_SCENARIO_ARGS:-} \
    >"$out/soak.scn" || exit 2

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
echo "minute,wall_seconds,rss_kib,heap_kib,checkpoint" >"$out/rss.csv"
m= rss= cp=
# Abuse that reached a connected player, by kind: the scenario's guarded "soak-reached" lines.
declare -A reached=()
# Kept: what players were told on removal and refusal, scenario errors, failed expectations and
# the minute marks (with the memory at that moment); the rest is only counted.
lines=0
while IFS= read -r line; do
    lines=$((lines + 1))
    case "$line" in
    "soak minute "* | "soak checkpoint "*)
        [ -n "$sim" ] || sim=$(pgrep -P "$pid" | head -n 1)
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$sim/status" 2>/dev/null || true)
        case "$line" in
        "soak minute "*) m=${line#soak minute } cp= ;;
        *) cp=${line#soak checkpoint } ;;
        esac ;;
    # The scenario's sim_heap, right after the minute or checkpoint mark.
    "heap in use: "*)
        heap=${line#heap in use: }
        heap=$(( ${heap%% *} / 1024 ))
        echo "${m:-0},$(( $(date +%s) - start )),${rss:-0},$heap,$cp" >>"$out/rss.csv"
        if [ -n "$cp" ]; then
            when="after minute $m"
            [ -n "$m" ] || when="before the first minute"
            echo "soak: checkpoint $cp $when, RSS ${rss:-?} KiB, heap $heap KiB, $(( $(date +%s) - start )) s"
        fi
        cp= ;;
    "soak-reached "*)
        kind=${line#soak-reached }
        reached[$kind]=$(( ${reached[$kind]:-0} + 1 )) ;;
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

# Honest players are removed only by a war-mode change or by qx_active turned on, which remove
# everybody by design.
honest=$(grep -E '^    \[(kicked|refused) Honest' "$out/kept.log" |
         grep -vE "qx_warmode changed|Qorvex is now active" || true)
echo "honest players removed: $(printf '%s' "$honest" | grep -c . || true)"
[ -z "$honest" ] || { fail "honest players removed"; printf '%s\n' "$honest" | head -n 5; }

echo "removals of abusers by reason:"
grep -E '^    \[kicked Churn' "$out/kept.log" | sed -E 's/^    \[kicked [^]]*\] //; s/"[^"]*"/"…"/g; s/[0-9]+(\.[0-9]+)?/N/g' |
    sort | uniq -c | sort -rn | head -n 12
echo "refused at connect: $(count -E '^    \[refused ' "$out/kept.log")"
# An act on an abuser the plugin (or a war-mode change) already removed reached nobody: the report
# counts what reached a connected player, beside what the generator wrote.
kinds=$(sed -n 's|^// soak-count \([a-z_]*\) .*|\1|p' "$out/soak.scn")
echo "abuse that reached a connected player (of the acts written):"
others=
for kind in $kinds; do
    if grep -q "echo soak-reached $kind\$" "$out/soak.scn"; then
        echo "  $kind: ${reached[$kind]:-0} of $(sent "$kind")"
    else
        others+="$kind $(sent "$kind")  "
    fi
done
echo "other events: $others"
cheats=$(grep -cE '^    \[kicked Churn[A-Za-z]+\] .*(cvar violation|must be set|Banned)' "$out/kept.log" || true)
echo "cheaters and broken settings caught: $cheats (cheaters who joined: ${reached[cheaters]:-0}; an abuser may leave before he is caught)"

# Memory: judged between checkpoints, where the scenario puts the server in the same state each
# time (no abuser, default settings, war mode off, a fresh de_dust2 with the honest players,
# records cleared) after visiting every map with every clean-up level first, so buffers sized by
# the largest level already exist. Two checkpoints differ only by what the run between them kept
# for good. The first period is warm-up (first bans, first web exchanges, first of each kind); from
# the second checkpoint on the heap must stay flat, but for one step. Judged on the heap by the allocator's own
# count (sim_heap): under AddressSanitizer resident memory also holds the quarantine of freed
# blocks, per-size-class caches and a record of every distinct allocation stack, which creep for
# the whole hour while the program's allocations are flat; glibc's resident memory moves with
# fragmentation. Resident memory at every minute is reported beside it.
python3 - "$out/rss.csv" <<'EOF' || status=1
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
minutes = [(int(r["minute"]), int(r["rss_kib"]), int(r["heap_kib"])) for r in rows if r["checkpoint"] == ""]
points = [(int(r["checkpoint"]), int(r["minute"]), int(r["heap_kib"])) for r in rows if r["checkpoint"] != ""]
if minutes:
    print("RSS: %d KiB at minute %d, %d KiB at minute %d; peak %d KiB; heap at the minute marks %d to %d KiB"
          % (minutes[0][1], minutes[0][0], minutes[-1][1], minutes[-1][0], max(m[1] for m in minutes),
             min(m[2] for m in minutes), max(m[2] for m in minutes)))
print("heap at the checkpoints: " + ", ".join("%d KiB (minute %d)" % (p[2], p[1]) for p in points))
if len(points) < 4:
    print("FAIL: too few checkpoints (%d) to judge memory; a short run wants --checkpoint-every 1" % len(points))
    sys.exit(1)
base = points[1][2]
steps = [b[2] - a[2] for a, b in zip(points[1:], points[2:])]
# A leak grows period after period. One step is forgiven: a first of its kind late in the run (a
# cache filled once, a table grown to the most players seen) that then stays flat; a leak does
# not stop after one period.
kept = sum(steps) - max(steps)
print("heap from checkpoint 1 on: %s KiB per period; %+d KiB in all, %+d KiB without the largest step "
      "(%+.2f%%)" % (" ".join("%+d" % d for d in steps), sum(steps), kept, kept / base * 100))
tolerance = max(256, base / 100)
if kept > tolerance:
    print("FAIL: the heap grows between checkpoints that hold the same state (more than %d KiB beyond "
          "one step)" % tolerance); sys.exit(1)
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
