#!/usr/bin/env bash
# scenario_help.sh <simds> <plugin.so> <README.md>
# sim_help prints one row per scenario command: its name, its arguments and what it does. Each
# row must say what its own command does, whole: no row may repeat another row's text or end
# cut off, and the rows must name exactly the commands the README's scenario table documents.
set -euo pipefail
simds=$(readlink -f "$1") plugin=$(readlink -f "$2") readme=$3
# The i386 tree's programs may have to run under an emulator (see run_scenario.sh).
read -r -a emulator <<<"${QX_EMULATOR:-}"

work=$(mktemp -d "${TMPDIR:-/tmp}/simhelp.XXXXXX")
trap 'rm -rf "$work"' EXIT
"${emulator[@]+"${emulator[@]}"}" "$simds" -prepare "$work/cstrike" -plugin "$plugin" >/dev/null
echo "sim_help" >"$work/help.scn"
(cd "$work" && "${emulator[@]+"${emulator[@]}"}" "$simds" -game "$work/cstrike" -script "$work/help.scn" \
    </dev/null >"$work/out.txt")

# "name arguments" then the usage on the next line, indented by four spaces.
awk '/^sim_[a-z_]+( |$)/ {name = $1; next}
     name != "" && /^    / {sub(/^    /, ""); print name "\t" $0; name = ""}' "$work/out.txt" >"$work/rows.txt"
if [ ! -s "$work/rows.txt" ]; then
    echo "sim_help printed no rows:"; cat "$work/out.txt"; exit 1
fi

status=0
dups=$(cut -f2 "$work/rows.txt" | sort | uniq -d)
if [ -n "$dups" ]; then
    echo "rows that share their text with another command:"
    while IFS= read -r text; do
        awk -F'\t' -v t="$text" '$2 == t {print "  " $1 ": " $2}' "$work/rows.txt"
    done <<<"$dups"
    status=1
fi
if grep -E '(\.\.\.|…)$' "$work/rows.txt" >"$work/cut.txt"; then
    echo "rows cut short:"; sed 's/^/  /' "$work/cut.txt"
    status=1
fi
if awk -F'\t' '$2 == "" {print "  " $1; found = 1} END {exit !found}' "$work/rows.txt"; then
    echo "^ rows without a text"
    status=1
fi

helped=$(cut -f1 "$work/rows.txt" | sort -u)
# Every `sim_…` at the start of a cell of the scenario table (the rows after "| Command | Effect |").
documented=$(awk '/^\| Command \| Effect \|$/ {on = 1; next} on && !/^\|/ {on = 0}
                  on {n = split($0, cells, "|"); if (n > 1) print cells[2]}' "$readme" |
             grep -oE '`sim_[a-z_]+' | tr -d '`' | sort -u)
if [ -z "$documented" ]; then
    echo "no sim_ commands found in the README's scenario table"; exit 1
fi
if [ "$helped" != "$documented" ]; then
    echo "sim_help and the README's scenario table name different commands:"
    diff <(echo "$documented") <(echo "$helped") | sed -n 's/^</  README only:/p; s/^>/  sim_help only:/p'
    status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <"$work/rows.txt") rows, each with its own text"
exit $status
