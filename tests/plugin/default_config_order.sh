#!/usr/bin/env bash
# default_config_order.sh <simds> <plugin.so> <README.md>
# The qorvex.cfg the plugin writes on a fresh server names exactly the variables of the README's
# "Console variables" table, in the same order: a variable added without documenting it (or
# documented but gone) shows up here.
set -euo pipefail
simds=$(readlink -f "$1") plugin=$(readlink -f "$2") readme=$3
# The i386 tree's programs may have to run under an emulator (see run_scenario.sh).
read -r -a emulator <<<"${QX_EMULATOR:-}"

work=$(mktemp -d "${TMPDIR:-/tmp}/cfgorder.XXXXXX")
trap 'rm -rf "$work"' EXIT
"${emulator[@]+"${emulator[@]}"}" "$simds" -prepare "$work/cstrike" -plugin "$plugin" >/dev/null
echo "sim_wait 1" >"$work/wait.scn"
(cd "$work" && "${emulator[@]+"${emulator[@]}"}" "$simds" -game "$work/cstrike" +map de_dust2 -script "$work/wait.scn" </dev/null >"$work/out.txt")

cfg="$work/cstrike/cfg/qorvex.cfg"
if [ ! -f "$cfg" ]; then
    echo "no $cfg written"; cat "$work/out.txt"; exit 1
fi
# Setting lines, including the commented ones of read-only variables.
written=$(sed -n -E 's@^(// )?(qx_[A-Za-z0-9_]+) ".*$@\2@p' "$cfg")
documented=$(awk '/^## /{on = ($0 == "## Console variables")} on && /^\| `qx_/{split($0, f, "`"); print f[2]}' "$readme")
if [ -z "$documented" ]; then
    echo "no qx_ variables found in the README's \"## Console variables\" table"; exit 1
fi
if [ "$written" != "$documented" ]; then
    echo "qorvex.cfg and the README list different variables or orders:"
    diff <(echo "$documented") <(echo "$written") | sed 's/^</README:/; s/^>/qorvex.cfg:/'
    exit 1
fi
echo "$(echo "$written" | wc -l) variables in README order"
