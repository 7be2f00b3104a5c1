#!/usr/bin/env bash
# Builds both architectures (plain and with ASan+UBSan) and the fuzzers, then runs every test.
# Each tree's tests start as soon as it is built and run while the next tree builds; their
# output is shown in build order once everything has finished.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    grep -E '^-- qorvex: i386 programs' "$dir.configure.log" || true
    ninja -C "$dir"
}

emulated() {
    grep -q '^QX_EMULATED:INTERNAL=ON$' "$1/CMakeCache.txt"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
pids=()
trees=()

# run_tests <dir>: starts the tree's ctest in the background, its output into <dir>.test.log.
run_tests() {
    local dir=$1
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" >"$dir.test.log" 2>&1 &
    pids+=($!)
    trees+=("$dir")
}

mkdir -p build
configure_and_build build/x86_64 -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_tests build/x86_64
configure_and_build build/i386 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake
run_tests build/i386
# The i386 module as a server would load it: every rule of the release check but the C library
# floor, which depends on the glibc of the machine that builds it (the release script checks it).
echo "=== module check: build/i386/src/qorvex.so"
module_status=0
bash scripts/check_module.sh build/i386/src/qorvex.so || module_status=1
configure_and_build build/x86_64-san -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON
run_tests build/x86_64-san
# AddressSanitizer of a 32-bit program does not get past its start under qemu's user-mode
# emulation. Where i386 programs run only emulated, the tree's tests could not run, so only the
# plugin is built there (it must compile and link with the sanitizers everywhere): building the
# rest would be a third of the whole run's processor time for nothing.
if emulated build/i386; then
    configure_and_build build/i386-san -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake \
        -DQX_TESTS=OFF -DQX_BENCH=OFF
    skipped_san="=== tests: build/i386-san skipped (only the plugin built): this machine runs i386 programs only under emulation, where AddressSanitizer of a 32-bit program hangs"
else
    configure_and_build build/i386-san -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake
    skipped_san=""
    run_tests build/i386-san
fi
CC=clang CXX=clang++ configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=Debug -DQX_FUZZ=ON

status=$module_status
for i in "${!pids[@]}"; do
    dir=${trees[$i]}
    rc=0
    wait "${pids[$i]}" || rc=$?
    if emulated "$dir"; then
        echo "=== tests: $dir (i386 programs under emulation: $(grep -E '^-- qorvex: i386 programs' "$dir.configure.log" | sed 's/^-- qorvex: i386 programs run under emulation: //'))"
    else
        echo "=== tests: $dir"
    fi
    # Failures in full, then ctest's summary.
    sed -n '/^[0-9]*% tests passed/,$p' "$dir.test.log"
    if [ "$rc" -ne 0 ]; then
        grep -E '\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Not Run' "$dir.test.log" || true
        echo "--- full log of the failing run: $dir.test.log"
        cat "$dir.test.log"
        status=1
    fi
done
[ -n "$skipped_san" ] && echo "$skipped_san"

echo "=== fuzzers (short runs)"
bash scripts/fuzz.sh 8 || status=1

exit $status
