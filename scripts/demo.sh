#!/usr/bin/env bash
# Builds the plugin and the simulated server, then plays the demo on de_dust2.
#   scripts/demo.sh            play host/demo.scn (each part says what to look for), then ask a
#                              live server with the bundled query client
#   scripts/demo.sh --console  start the server with the plugin and type console commands
# The exit status is 0 only when every expectation of the demo held.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
mkdir -p build
cmake -S . -B build/x86_64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/x86_64.configure.log 2>&1 ||
    { cat build/x86_64.configure.log; exit 1; }
ninja -C build/x86_64 qorvex simds qxquery

simds=build/x86_64/host/simds
qxquery=build/x86_64/host/qxquery
game=run/cstrike
prepare() {
    rm -rf "$game"
    "$simds" -prepare "$game" -plugin "$PWD/build/x86_64/src/qorvex.so" >/dev/null
}
prepare
echo "Plugin: $(file -L build/x86_64/src/qorvex.so | cut -d: -f2-)"
echo "Game directory: $game (logs in $game/addons/qx_logs/)"
echo

if [ "${1:-}" = "--console" ]; then
    exec "$simds" -game "$game" -console +map de_dust2
fi

# The scenario's own "//!" line says how the server is started (web pages, update service).
args=()
while IFS= read -r line; do
    eval "words=(${line#//!})"
    args+=("${words[@]}")
done < <(grep -E '^//!' host/demo.scn)
"$simds" -game "$game" "${args[@]}" -script host/demo.scn

echo
echo "== The query port from outside - a live server answers the bundled query client, and junk gets no answer"
prepare
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# A real-time server fed from a pipe that stays open for a few seconds.
(sleep 4; echo quit) | "$simds" -game "$game" -console -port 0 +map de_dust2 >"$out" 2>&1 &
server=$!
port=""
for _ in $(seq 50); do
    port=$(sed -n 's/^simds: UDP 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n1)
    [ -n "$port" ] && grep -q "Plugin Successfully Loaded" "$out" && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$out"; echo "demo: the live server did not start" >&2; exit 1; }
"$qxquery" -port "$port" info
if "$qxquery" -port "$port" -timeout 300 raw '\xff\xff\xff\xffl'; then
    echo "demo: a junk datagram was answered" >&2
    exit 1
fi
wait "$server"
echo
echo "The demo ran as expected."
