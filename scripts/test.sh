#!/usr/bin/env bash
# Builds both architectures (plain and with ASan+UBSan) and the fuzzers, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    ninja -C "$dir"
}

mkdir -p build
configure_and_build build/x86_64 -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure_and_build build/i386 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake
configure_and_build build/x86_64-san -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON
configure_and_build build/i386-san -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake
CC=clang CXX=clang++ configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=Debug -DQX_FUZZ=ON

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for dir in build/x86_64 build/i386 build/x86_64-san build/i386-san; do
    echo "=== tests: $dir"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" || status=1
done

echo "=== fuzzers (short runs)"
bash scripts/fuzz.sh 20 || status=1

exit $status
