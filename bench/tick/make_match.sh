#!/usr/bin/env bash
# Writes the benchmark match to stdout: make_match.sh SECONDS [noplugin]
# 64 players on a 66-tick server in war mode with every protection on: they move (one user
# command per tick each), a smoke blooms and players are flashed (snapshots filtered), all talk
# (voice pairs), ten of them flood commands, everyone's client variables are queried, the
# server's port takes a query flood through the network wrapper, ready-up panels are up, and
# the league auth host is asked about every player. SECONDS of that match follow the set-up.
set -euo pipefail
seconds=${1:?seconds}
# Without the plugin the same lines run; the plugin's commands are then unknown to the server.
[ "${2:-}" = noplugin ] && echo "//! -noplugins"
cat <<'HEAD'
//! -http -maxplayers 64 +qx_warmode 1 +qx_authhost '"http://{http}/auth"' +qx_antismoke 1 +qx_crouchfix 1 +qx_fadetoblack 1
sim_http /auth "0:1:1 1 member\n"
HEAD
for i in $(seq 1 64); do
    echo "sim_connect P$i steamid=STEAM_0:1:$i"
done
echo "sim_wait 2"
for i in $(seq 1 64); do
    echo "sim_team P$i $((2 + i % 2))"
done
echo "qx_readyup 1"
echo "sim_wait 1"
for i in $(seq 1 64); do
    echo "sim_set P$i origin=$((i * 40)),$((i * 13 % 500)),0 velocity=250,$((i % 7 * 10)),0 buttons=$(( i % 3 == 0 ? 4 : 0 )) voice=1"
done
echo "sim_smoke P2 640 200 0"
for s in $(seq 1 "$seconds"); do
    # Ten players flood commands, twenty each within the second: console commands of their
    # own, and a game command (through the engine's dispatch of a guarded command).
    for i in $(seq 1 10); do
        for k in $(seq 1 20); do
            if [ $((k % 4)) = 0 ]; then echo "sim_client P$i use weapon_knife"; else echo "sim_client P$i flood$k"; fi
        done
    done
    # A query flood on the server's port.
    for k in $(seq 1 30); do
        echo "sim_query info"
    done
    for i in 5 9 13; do
        echo "sim_set P$i flash=4,255"
    done
    echo "sim_frames 66"
done
echo "sim_exit"
