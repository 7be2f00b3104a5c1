#!/usr/bin/env bash
# query_client_live.sh <simds> <plugin.so> <qxquery>
# A server running in real time on a free UDP port, asked by the query client as a person
# would ask it: the player list is hidden by qx_ignoreplayerqueries while server info and
# rules are answered, every datagram having gone through the engine's g_pVCR entry and the
# plugin's wrapper in the frames' network step.
set -euo pipefail
simds=$(readlink -f "$1") plugin=$(readlink -f "$2") qxquery=$(readlink -f "$3")
# The i386 tree's programs may have to run under an emulator (see run_scenario.sh).
read -r -a emulator <<<"${QX_EMULATOR:-}"
run() { "${emulator[@]+"${emulator[@]}"}" "$@"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qxquery.XXXXXX")
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
run "$simds" -prepare "$work/cstrike" -plugin "$plugin" >/dev/null
mkfifo "$work/in"
(cd "$work" && exec "${emulator[@]+"${emulator[@]}"}" "$simds" -game "$work/cstrike" -console -port 0 +map de_dust2 +hostname "Live Test" \
    +qx_ignoreplayerqueries 1 <"$work/in" >"$work/out.txt" 2>&1) &
pid=$!
exec 3>"$work/in"

port=
for _ in $(seq 300); do
    port=$(sed -n 's/^simds: UDP 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out.txt")
    if [ -n "$port" ] && grep -q 'Level "de_dust2" started' "$work/out.txt"; then break; fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "the server never said its port"; cat "$work/out.txt"; exit 1
fi

fail=0
check() { # check <expected status> <expected text> <qxquery args...>
    local want=$1 text=$2; shift 2
    local got status=0
    got=$(run "$qxquery" -port "$port" -timeout 2000 "$@") || status=$?
    if [ "$status" != "$want" ] || [[ $got != *"$text"* ]]; then
        echo "qxquery $*: status $status (wanted $want), output:"; echo "$got"; echo "(wanted: $text)"; fail=1
    fi
}
check 0 'info protocol=17 name="Live Test" map=de_dust2 folder=cstrike game="Counter-Strike: Source" appid=240 players=0 maxplayers=16 bots=0 type=d env=l' info
check 0 "port=$port " info
check 0 'keywords="qorvex,sv_pure1"' info
check 0 '  qx_version="4.73"' rules
check 1 'players: no answer' players
check 1 'raw: no answer' raw '\xff\xff\xff\xffl'

echo "qx_ignoreplayerqueries 0" >&3
sleep 1
check 0 'players 0' players

echo "quit" >&3
wait "$pid" || true
pid=
if [ $fail = 0 ]; then echo "every answer as expected (port $port)"; fi
exit $fail
