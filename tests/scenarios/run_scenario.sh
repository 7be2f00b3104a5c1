#!/usr/bin/env bash
# Plays one scenario: run_scenario.sh <simds> <plugin.so> <file.scn>
#
# A fresh game directory is prepared in a temporary folder with the plugin installed, the
# files of <file>.files/ (if that folder exists) are copied into it, and simds is started as
#   simds -game <dir> +map de_dust2 <args> -script <file.scn>
# where <args> are the words of every line that starts with "//!" (quoted words allowed).
# "-nomap" among them drops the default "+map de_dust2". The exit status is simds's: 0 when
# every expectation held. KEEP_SCENARIO_DIR=1 keeps the game directory for a look afterwards.
# QX_EMULATOR, when set (e.g. "qemu-i386 -L /"), is the command simds is started under: the
# i386 tree sets it on machines that cannot run 32-bit programs.
# QX_CMDPLUGIN, when set, is the second test plugin (tests/scenarios/cmdplugin.cpp): it is
# linked into the game directory as addons/cmdplugin.so, and a scenario whose .files folder
# holds addons/cmdplugin.vdf loads it beside the plugin.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 <simds> <plugin.so> <file.scn>" >&2
    exit 2
fi
simds=$(readlink -f "$1")
# Split on spaces on purpose: the emulator text is a command with its arguments.
read -r -a emulator <<<"${QX_EMULATOR:-}"
plugin=$(readlink -f "$2")
scn=$(readlink -f "$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/scenario.XXXXXX")
if [ "${KEEP_SCENARIO_DIR:-0}" = 1 ]; then
    echo "run_scenario: game directory kept in $work/cstrike" >&2
else
    trap 'rm -rf "$work"' EXIT
fi
game="$work/cstrike"

"${emulator[@]+"${emulator[@]}"}" "$simds" -prepare "$game" -plugin "$plugin" >/dev/null

if [ -n "${QX_CMDPLUGIN:-}" ]; then
    ln -s "$(readlink -f "$QX_CMDPLUGIN")" "$game/addons/cmdplugin.so"
fi

extra_dir="${scn%.scn}.files"
if [ -d "$extra_dir" ]; then
    cp -R "$extra_dir/." "$game/"
fi

args=()
while IFS= read -r line; do
    # The words of the line as the shell splits them (the scenarios are our own files).
    eval "words=(${line#//!})"
    args+=("${words[@]}")
done < <(grep -E '^//!' "$scn" || true)

map=(+map de_dust2)
final=()
for a in "${args[@]+"${args[@]}"}"; do
    if [ "$a" = "-nomap" ]; then
        map=()
    else
        final+=("$a")
    fi
done

cd "$work"
"${emulator[@]+"${emulator[@]}"}" "$simds" -game "$game" "${map[@]+"${map[@]}"}" "${final[@]+"${final[@]}"}" -script "$scn" </dev/null
