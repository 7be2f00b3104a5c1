#!/usr/bin/env bash
# check_exports.sh <module> <i386|x86_64>
set -euo pipefail
module=$1 arch=$2
desc=$(file -L "$module")
case $arch in
    i386) want="ELF 32-bit LSB shared object, Intel 80386" ;;
    x86_64) want="ELF 64-bit LSB shared object, x86-64" ;;
    *) echo "unknown arch $arch"; exit 2 ;;
esac
if [[ $desc != *"$want"* ]]; then
    echo "expected '$want', got: $desc"; exit 1
fi
# Defined dynamic symbols, without the linker's own markers.
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' || true)
if [[ $exports != "CreateInterface" ]]; then
    echo "expected only CreateInterface to be exported, got:"; echo "$exports"; exit 1
fi
echo "$desc"
echo "exports: $exports"
