#!/usr/bin/env bash
# release_layout.sh <simds> <plugin.so> <i386|x86_64> <repository>
# A server's game folder laid out as the release archive: both loader files of
# scripts/release/, the 32-bit module as addons/qorvex.so and the 64-bit one as
# addons/qorvex/bin/linux64/qorvex.so. This tree's module goes to the path of its
# architecture; the other path gets a copy with its ELF class byte flipped, which the loader
# must refuse as a module of the other architecture. The engine of this tree then has to load
# exactly one Qorvex, from its own path, with its files read from and its logs written to the
# module's own folder, and the plugin has to catch a cheat value.
set -euo pipefail
simds=$(readlink -f "$1") plugin=$(readlink -f "$2") arch=$3 repo=$(readlink -f "$4")
# The i386 tree's programs may have to run under an emulator (see run_scenario.sh).
read -r -a emulator <<<"${QX_EMULATOR:-}"

case "$arch" in
    i386)   own=addons other=addons/qorvex/bin/linux64 own_class=32 other_class=64
            own_file=addons/qorvex other_file=addons/qorvex/bin/linux64/qorvex ;;
    x86_64) own=addons/qorvex/bin/linux64 other=addons own_class=64 other_class=32
            own_file=addons/qorvex/bin/linux64/qorvex other_file=addons/qorvex ;;
    *) echo "unknown architecture $arch"; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/layout.XXXXXX")
trap 'rm -rf "$work"' EXIT
game=$work/cstrike
"${emulator[@]+"${emulator[@]}"}" "$simds" -prepare "$game" -plugin "$plugin" >/dev/null
rm -f "$game/addons/qorvex.so" "$game/addons/qorvex.vdf"
mkdir -p "$game/addons/qorvex/bin/linux64"
cp "$repo/scripts/release/qorvex.vdf" "$repo/scripts/release/qorvex_x64.vdf" "$game/addons/"
for dir in addons addons/qorvex/bin/linux64; do
    cp "$repo/scripts/release/qx_rules.txt" "$repo/scripts/release/qx_authhosts.txt" "$game/$dir/"
done

# A real file, not a link: the module finds its folder from the path it was loaded by.
cp "$plugin" "$game/$own_file.so"
cp "$plugin" "$game/$other_file.so"
# EI_CLASS, byte 4 of the ELF header: 1 for ELF32, 2 for ELF64.
class=$(od -An -tu1 -j4 -N1 "$plugin" | tr -d ' ')
case "$own_class:$class" in
    32:1) printf '\002' ;;
    64:2) printf '\001' ;;
    *) echo "$plugin is not an ELF$own_class module (class byte $class)"; exit 1 ;;
esac | dd of="$game/$other_file.so" bs=1 seek=4 conv=notrunc status=none

# Only the module's own rules file makes a cheat a kick: read from anywhere else (the shipped
# example has no rules) the cheat is banned, as qx_bancheaters says by default.
cat >"$game/$own/qx_rules.txt" <<'EOF'
"rules"
{
    "host_timescale" { "kind" "cheat" "expected" "1" "action" "kick" }
}
EOF

cat >"$work/layout.scn" <<EOF
sim_expect console "Failed to load plugin $other_file ("
sim_expect console "$other_file.so: wrong ELF class: ELFCLASS$other_class)"
sim_expect_count console 1 "Failed to load plugin"
sim_expect_count console 1 "[Qorvex] Plugin Successfully Loaded!"
plugin_print
sim_expect console "Loaded plugins:\n---------------------\n0:\t\"Qorvex Server Plugin"
sim_expect_not console "1:\t\""
sim_expect file $own/qx_logs/qorvex.log "[Qorvex] Plugin Successfully Loaded!"
sim_expect_no_file $other/qx_logs
sim_connect Alice host_timescale=2
sim_wait 30
sim_expect kicked Alice "[Qorvex] Removed for cvar violation \"host_timescale 2.00\""
sim_expect_not exec "banid"
sim_expect file $own/qx_logs/qorvex.log "[Qorvex] Removed for cvar violation \"host_timescale 2.00\""
EOF

status=0
(cd "$work" && "${emulator[@]+"${emulator[@]}"}" "$simds" -game "$game" +map de_dust2 -script "$work/layout.scn" \
    </dev/null >"$work/out.txt" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/out.txt"
    echo "the $arch server did not take the $arch module from $own_file.so alone (status $status)"
    exit 1
fi
echo "$arch: $own_file.so loaded, $other_file.so refused"
