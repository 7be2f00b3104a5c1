#!/usr/bin/env bash
# Writes the benchmark match to stdout:
#   make_match.sh SECONDS [noplugin] [players=N] [blinded=K] [clouds=C]
# N players (default 64) on a 66-tick server in war mode with every protection on: they move
# (one user command per tick each), smoke clouds bloom (C, default 1) and players are flashed
# (K kept blind, default 3; snapshots filtered), all talk (voice pairs), ten of them flood
# commands, everyone's client variables are queried, the server's port takes a query flood
# through the network wrapper, ready-up panels are up, and the league auth host is asked about
# every player. SECONDS of that match follow the set-up. With fewer players than a part names
# (ten flooders, the blinded), that part takes the players there are.
set -euo pipefail
seconds=${1:?seconds}
shift
noplugin=0 players=64 blinded=3 clouds=1
for arg in "$@"; do
    case $arg in
        noplugin) noplugin=1 ;;
        players=*) players=${arg#players=} ;;
        blinded=*) blinded=${arg#blinded=} ;;
        clouds=*) clouds=${arg#clouds=} ;;
        *) echo "make_match.sh: unknown argument $arg" >&2; exit 2 ;;
    esac
done
# Without the plugin the same lines run; the plugin's commands are then unknown to the server.
[ "$noplugin" = 1 ] && echo "//! -noplugins"
cat <<HEAD
//! -http -maxplayers $players +qx_warmode 1 +qx_authhost '"http://{http}/auth"' +qx_antismoke 1 +qx_crouchfix 1 +qx_fadetoblack 1
HEAD
cat <<'HEAD'
sim_http /auth "0:1:1 1 member\n"
HEAD
for i in $(seq 1 "$players"); do
    echo "sim_connect P$i steamid=STEAM_0:1:$i"
done
echo "sim_wait 2"
for i in $(seq 1 "$players"); do
    echo "sim_team P$i $((2 + i % 2))"
done
echo "qx_readyup 1"
echo "sim_wait 1"
for i in $(seq 1 "$players"); do
    echo "sim_set P$i origin=$((i * 40)),$((i * 13 % 500)),0 velocity=250,$((i % 7 * 10)),0 buttons=$(( i % 3 == 0 ? 4 : 0 )) voice=1"
done
# The first cloud stands by P16; each further one on a player sixteen slots on (where there is one).
for c in $(seq 0 $((clouds - 1))); do
    if [ "$c" = 0 ]; then
        echo "sim_smoke P2 640 200 0"
    else
        p=$((16 * (c + 1)))
        [ "$p" -le "$players" ] && echo "sim_smoke P2 $((p * 40)) $((p * 13 % 500)) 0"
    fi
done
flooders=$((players < 10 ? players : 10))
flashed=""
for k in $(seq 0 $((blinded - 1))); do
    [ $((5 + 4 * k)) -le "$players" ] && flashed="$flashed $((5 + 4 * k))"
done
for s in $(seq 1 "$seconds"); do
    # Ten players flood commands, twenty each within the second: console commands of their
    # own, and a game command (through the engine's dispatch of a guarded command).
    for i in $(seq 1 "$flooders"); do
        for k in $(seq 1 20); do
            if [ $((k % 4)) = 0 ]; then echo "sim_client P$i use weapon_knife"; else echo "sim_client P$i flood$k"; fi
        done
    done
    # A query flood on the server's port.
    for k in $(seq 1 30); do
        echo "sim_query info"
    done
    # A full flash blinds for about 1.9 s: flashed every second, these players stay blind.
    for i in $flashed; do
        echo "sim_set P$i flash=4,255"
    done
    echo "sim_frames 66"
done
echo "sim_exit"
