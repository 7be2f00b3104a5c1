#!/usr/bin/env bash
# Builds the release modules on an old baseline and packs them as a server's game folder.
#
#   bash scripts/release.sh            build, check, pack: dist/qorvex-<version>-linux-i386.tar.gz
#   bash scripts/release.sh --load     also load both modules in a Debian 11 and a Debian 12 root
#
# QX_RELEASE_JOBS caps the build's parallel jobs (default: every core); QX_RELEASE_CMAKE_ARGS
# adds options to both modules' CMake configuration; QX_DEBIAN_MIRROR names another archive.
#
# The modules are compiled inside a Debian 11 root (glibc 2.31, gcc 10), made once with
# debootstrap and kept under build/release/, so that what they need of the C library is no
# newer than what the oldest servers still in use have. Needs root (debootstrap, chroot,
# mount) and Debian's package archive. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

load_test=0
for arg in "$@"; do
    case $arg in
        --load) load_test=1 ;;
        *) echo "release: unknown option $arg" >&2; exit 2 ;;
    esac
done

if [ "$(id -u)" -ne 0 ]; then
    echo "release: must run as root (debootstrap and chroot)" >&2
    exit 1
fi

mirror=${QX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
work=$repo/build/release
mkdir -p "$work"

version=$(sed -n 's/^#define QX_VERSION "\(.*\)"$/\1/p' src/core/plugin.h)
[ -n "$version" ] || { echo "release: no QX_VERSION in src/core/plugin.h" >&2; exit 1; }

for tool in debootstrap chroot readelf; do
    command -v $tool >/dev/null || { echo "release: $tool is missing (apt-get install debootstrap binutils)" >&2; exit 1; }
done

# --- roots -------------------------------------------------------------------------------------

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

# in_root <root> <command...>: runs a shell command inside the root with /proc, /dev and the
# repository (at the same path) mounted.
in_root() {
    local root=$1; shift
    local m
    for m in proc dev; do
        if ! mountpoint -q "$root/$m"; then
            mkdir -p "$root/$m"
            mount --bind /$m "$root/$m"
            mounted+=("$root/$m")
        fi
    done
    if ! mountpoint -q "$root$repo"; then
        mkdir -p "$root$repo"
        mount --bind "$repo" "$root$repo"
        mounted+=("$root$repo")
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive /bin/bash -c "$*"
}

# make_root <dir> <suite> <packages (amd64)> <packages (i386)>: a 64-bit Debian root that can
# also run 32-bit programs, as most game servers are set up. Kept once it is complete.
make_root() {
    local dir=$1 suite=$2 pkgs=$3 pkgs32=$4
    if [ -f "$dir/.qx-complete" ] && [ "$(cat "$dir/.qx-complete")" = "$pkgs $pkgs32" ]; then
        return 0
    fi
    echo "release: making the $suite root in $dir (once)"
    if [ ! -f "$dir/.qx-base" ]; then
        rm -rf "$dir"
        debootstrap --variant=minbase --arch=amd64 "$suite" "$dir" "$mirror" >"$dir.log" 2>&1 ||
            { tail -20 "$dir.log"; echo "release: debootstrap $suite failed (log: $dir.log)" >&2; return 1; }
        touch "$dir/.qx-base"
    fi
    # The point release only: the 64-bit and 32-bit copies of a library must be of one version,
    # and the security archive does not carry every 32-bit package of an older release.
    printf 'deb %s %s main\ndeb %s %s-updates main\n' "$mirror" "$suite" "$mirror" "$suite" \
        >"$dir/etc/apt/sources.list"
    in_root "$dir" "dpkg --add-architecture i386 && apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends $pkgs $pkgs32 && apt-get clean" >>"$dir.log" 2>&1 ||
        { tail -20 "$dir.log"; echo "release: installing into the $suite root failed (log: $dir.log)" >&2; return 1; }
    echo "$pkgs $pkgs32" >"$dir/.qx-complete"
}

build_root=$work/root-bullseye-build
make_root "$build_root" bullseye \
    "build-essential g++-multilib gcc-multilib cmake ninja-build pkg-config binutils libcurl4-openssl-dev libssl-dev" \
    "libcurl4-openssl-dev:i386 libssl-dev:i386"

# --- the modules -------------------------------------------------------------------------------

# build_module <arch> <extra cmake options>: the module, and the stand-in tier0 the load test
# uses, built inside the Debian 11 root with its compilers and libraries.
build_module() {
    local arch=$1; shift
    local dir=$work/$arch
    echo "release: building the $arch module in the Debian 11 root"
    in_root "$build_root" "cmake -S '$repo' -B '$dir' -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQX_TESTS=OFF -DQX_BENCH=OFF $* ${QX_RELEASE_CMAKE_ARGS:-} >'$dir.log' 2>&1 &&
        ninja -j${QX_RELEASE_JOBS:-$(nproc)} -C '$dir' qorvex tier0 >>'$dir.log' 2>&1" ||
        { tail -30 "$dir.log"; echo "release: the $arch build failed (log: $dir.log)" >&2; return 1; }
    # What a server loads carries no debugging sections (the build tree keeps them).
    objcopy --strip-debug "$dir/src/qorvex.so" "$dir/qorvex.so"
}
build_module i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake
build_module x86_64

echo "=== module check (glibc floor 2.31)"
bash scripts/check_module.sh --glibc-floor 2.31 "$work/i386/qorvex.so" "$work/x86_64/qorvex.so"

# --- the archive -------------------------------------------------------------------------------

stage=$work/stage
rm -rf "$stage"
mkdir -p "$stage/addons/qorvex/bin/linux64" "$stage/cfg"
install -m 0755 "$work/i386/qorvex.so" "$stage/addons/qorvex.so"
install -m 0755 "$work/x86_64/qorvex.so" "$stage/addons/qorvex/bin/linux64/qorvex.so"
cp scripts/release/qorvex.vdf scripts/release/qorvex_x64.vdf "$stage/addons/"
# Each module reads its files (and writes its logs) in its own folder.
for dir in "$stage/addons" "$stage/addons/qorvex/bin/linux64"; do
    cp scripts/release/qx_rules.txt scripts/release/qx_authhosts.txt "$dir/"
done
sed "s/VERSION/$version/g" scripts/release/INSTALL.txt >"$stage/INSTALL-qorvex.txt"

# The default settings are the ones the module itself writes on a server without them. simds
# (built on this machine, 64-bit) is started on a game folder laid out as the archive: it must
# load the 64-bit module through its loader file, turn the 32-bit one away, accept the example
# files as they ship, and write cfg/qorvex.cfg.
echo "release: writing cfg/qorvex.cfg with the module's defaults"
cmake -S . -B build/x86_64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/simds.log" 2>&1 &&
    ninja -C build/x86_64 simds >>"$work/simds.log" 2>&1 ||
    { tail -30 "$work/simds.log"; echo "release: simds did not build (log: $work/simds.log)" >&2; exit 1; }
game=$work/cfg-game/cstrike
rm -rf "$work/cfg-game"
build/x86_64/host/simds -prepare "$game" -plugin "$work/x86_64/qorvex.so" >/dev/null
rm -f "$game/addons/qorvex.so" "$game/addons/qorvex.vdf"
cp -a "$stage/addons/." "$game/addons/"
echo "sim_wait 1" >"$work/cfg-game/wait.scn"
(cd "$work/cfg-game" && "$repo/build/x86_64/host/simds" -game "$game" +map de_dust2 -script wait.scn \
    </dev/null >"$work/cfg-game/out.txt" 2>&1) || true
echo "=== the archive's layout in a 64-bit server (simds)"
grep -E 'Failed to load plugin|Plugin Successfully Loaded|qx_rules|qx_authhosts|Wrote cfg' "$work/cfg-game/out.txt" || true
fail() { cat "$work/cfg-game/out.txt"; echo "release: $1" >&2; exit 1; }
grep -q 'Plugin Successfully Loaded' "$work/cfg-game/out.txt" || fail "the 64-bit module did not load"
grep -q 'Failed to load plugin addons/qorvex (.*ELFCLASS32' "$work/cfg-game/out.txt" ||
    fail "the 32-bit module was not turned away as a module of the other architecture"
grep -q 'Client cvar rules read from qx_rules.txt' "$work/cfg-game/out.txt" ||
    fail "the example qx_rules.txt is not accepted"
! grep -q 'qx_authhosts.txt line\|qx_authhosts.txt holds' "$work/cfg-game/out.txt" || fail "the example qx_authhosts.txt is not read cleanly"
[ -f "$game/cfg/qorvex.cfg" ] || fail "no cfg/qorvex.cfg was written"
cp "$game/cfg/qorvex.cfg" "$stage/cfg/qorvex.cfg"

mkdir -p dist
archive=dist/qorvex-$version-linux-i386.tar.gz
# Fixed owner, order and times: the same sources give the same archive.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$(git log -1 --format=%ct)" \
    -C "$stage" -czf "$archive" .
echo "release: wrote $archive"
tar -tzvf "$archive"

[ "$load_test" -eq 1 ] || exit 0

# --- load test ---------------------------------------------------------------------------------

# Each module, with the stand-in tier0 of its architecture, is loaded by a tiny engine-like
# loader inside a Debian 11 and a Debian 12 root that have each distribution's own libcurl (and
# so its OpenSSL) for both architectures, as a game server host has them.
for arch in i386 x86_64; do
    flag=$([ $arch = i386 ] && echo -m32 || echo -m64)
    in_root "$build_root" "gcc $flag -O2 -o '$work/$arch/load_module' '$repo/scripts/release/load_module.c' -ldl"
done
for suite in bullseye bookworm; do
    root=$work/root-$suite-run
    # The 32-bit server and tier0 need the 32-bit libstdc++ (lib32stdc++6) as on any game host.
    make_root "$root" $suite "libcurl4" "libcurl4:i386 libstdc++6:i386"
    rm -rf "$root/qx"
    for arch in i386 x86_64; do
        mkdir -p "$root/qx/$arch"
        cp "$work/$arch/load_module" "$work/$arch/sdk/libtier0_srv.so" "$work/$arch/qorvex.so" "$root/qx/$arch/"
    done
    # 32-bit programs under user-mode emulation where the kernel does not run them itself.
    run32=""
    if [ "$(chroot "$root" /qx/i386/load_module --probe 2>/dev/null)" != "load_module runs" ]; then
        [ -x /usr/bin/qemu-i386-static ] ||
            { echo "release: this kernel runs no 32-bit programs; apt-get install qemu-user-static" >&2; exit 1; }
        cp /usr/bin/qemu-i386-static "$root/qx/"
        run32=/qx/qemu-i386-static
    fi
    for arch in i386 x86_64; do
        runner=$([ $arch = i386 ] && echo "$run32" || true)
        echo "=== load test: Debian $(cat "$root/etc/debian_version") ($suite), $arch module"
        in_root "$root" "$runner /qx/$arch/load_module /qx/$arch/libtier0_srv.so /qx/$arch/qorvex.so 2>&1" ||
            echo "release: the load test failed"
    done
done
