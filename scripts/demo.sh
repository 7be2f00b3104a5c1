#!/usr/bin/env bash
# Builds the plugin and the simulated server, then plays the demo scenario on de_dust2.
#   scripts/demo.sh            play host/demo.scn and show what the server and players see
#   scripts/demo.sh --console  start the server with the plugin and type console commands
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
mkdir -p build
cmake -S . -B build/x86_64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/x86_64.configure.log 2>&1 ||
    { cat build/x86_64.configure.log; exit 1; }
ninja -C build/x86_64 qorvex simds

simds=build/x86_64/host/simds
game=run/cstrike
rm -rf "$game"
"$simds" -prepare "$game" -plugin "$PWD/build/x86_64/src/qorvex.so" >/dev/null
echo "Plugin: $(file -L build/x86_64/src/qorvex.so | cut -d: -f2-)"
echo "Game directory: $game (logs in $game/addons/qx_logs/)"
echo

if [ "${1:-}" = "--console" ]; then
    exec "$simds" -game "$game" -console +map de_dust2
fi
exec "$simds" -game "$game" +map de_dust2 -script host/demo.scn
