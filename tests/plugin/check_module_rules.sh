#!/usr/bin/env bash
# check_module_rules.sh <check_module.sh> <C compiler> [flags...]
# The module check against small modules built here, each with one breach a shipped module
# once had or could have: each must fail and name its breach, and a clean one must pass.
set -euo pipefail
check=$1 cc=$2; shift 2
cflags=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

echo '#include <stdio.h>
int CreateInterface(void) { return puts("loaded"); }' >entry.c
printf '{ global: CreateInterface; local: *; };\n' >only_entry.map
# Stand-ins for a distribution's libcurl (its own symbol version) and for libcrypto.
printf 'CURL_OPENSSL_4 { global: curl_easy_init; local: *; };\n' >curl.map
echo 'void curl_easy_init(void) {}' >curl.c
"$cc" "${cflags[@]}" -shared -fPIC -o libcurl.so.4 -Wl,-soname,libcurl.so.4 -Wl,--version-script=curl.map curl.c
echo 'void EVP_MD_CTX_new(void) {}' >crypto.c
"$cc" "${cflags[@]}" -shared -fPIC -o libcrypto.so.3 -Wl,-soname,libcrypto.so.3 crypto.c
echo 'void curl_easy_init(void); int CreateInterface(void) { curl_easy_init(); return 0; }' >uses_curl.c
echo 'void EVP_MD_CTX_new(void); int CreateInterface(void) { EVP_MD_CTX_new(); return 0; }' >uses_crypto.c
echo 'int CreateInterface(void) { return 0; } int QXLeaked(void) { return 1; }' >leaks.c

build() { # build <name> <source> [extra link flags...]
    local name=$1 src=$2; shift 2
    "$cc" "${cflags[@]}" -shared -fPIC -o "$name.so" "$src" "$@"
}
build clean entry.c -Wl,--version-script=only_entry.map
build runpath entry.c -Wl,--version-script=only_entry.map -Wl,-rpath,/home/builder/sdk -Wl,--enable-new-dtags
build rpath entry.c -Wl,--version-script=only_entry.map -Wl,-rpath,/home/builder/sdk -Wl,--disable-new-dtags
build curl_versioned uses_curl.c -Wl,--version-script=only_entry.map ./libcurl.so.4
build needs_crypto uses_crypto.c -Wl,--version-script=only_entry.map ./libcrypto.so.3
build leaks leaks.c

failures=0
# expect <status> <text or ""> <check arguments...>: the check's status, and a line it prints.
expect() {
    local want=$1 text=$2; shift 2
    local out rc=0
    out=$("$check" "$@" 2>&1) || rc=$?
    if [ "$rc" -ne "$want" ] || { [ -n "$text" ] && ! grep -q -F -- "$text" <<<"$out"; }; then
        echo "FAIL: check_module $* -> status $rc (want $want${text:+, a line with \"$text\"}):"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

expect 0 "clean.so" clean.so
expect 1 "RUNPATH /home/builder/sdk" runpath.so
expect 1 "RPATH /home/builder/sdk" rpath.so
expect 1 "symbol version CURL_OPENSSL_4 of libcurl.so.4" curl_versioned.so
expect 1 "needs libcrypto.so.3" needs_crypto.so
expect 1 "exports QXLeaked" leaks.so
# Every module is read, and each breach named, even after the first fails.
expect 1 "needs libcrypto.so.3" runpath.so needs_crypto.so clean.so
# The C library floor only when asked: anything that calls the C library needs a version above 2.0.
expect 0 "" clean.so
expect 1 "above the floor 2.0" --glibc-floor 2.0 clean.so
expect 0 "(floor 99.0)" --glibc-floor 99.0 clean.so
expect 2 "" --glibc-floor
expect 1 "not an ELF file" entry.c

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "check_module: every breach named"
