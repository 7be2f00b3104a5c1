#!/usr/bin/env bash
# Installs everything the two builds, the tests, the benchmarks and the fuzzers need on a
# Debian 12 machine. Safe to run again: it only installs what is missing.
set -euo pipefail

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then echo sudo; else
            echo "install-deps: must run as root (or with sudo available)" >&2; exit 1; fi
    fi
}
SUDO=$(need_root)

packages=(
    build-essential g++ g++-multilib gcc-multilib cmake ninja-build pkg-config file git
    libcurl4-openssl-dev libssl-dev
    libcurl4-openssl-dev:i386 libssl-dev:i386
    googletest libgtest-dev libbenchmark-dev libbenchmark-dev:i386
    lib32asan8 lib32ubsan1
    clang libclang-rt-14-dev
    qemu-user
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    updated=0
else
    updated=1
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ] || [ "$updated" -eq 0 ]; then
    echo "install-deps: installing ${missing[*]:-(package lists only)}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
        $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
else
    echo "install-deps: everything present"
fi
