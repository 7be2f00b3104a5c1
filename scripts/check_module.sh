#!/usr/bin/env bash
# check_module.sh [--glibc-floor VERSION] MODULE...
#
# Reads each module's dynamic section and symbol versions and fails, naming every breach, when
# the module would not load on every server or could pick up a library from the wrong place:
#   - a RUNPATH or RPATH (searched before the system's directories for every needed library);
#   - a symbol version other than the C library's (GLIBC_*): those are one distribution's
#     build of a library (Debian's CURL_OPENSSL_4, say), and another build has none or another;
#   - a needed libcrypto or libssl: each names one OpenSSL major version;
#   - an exported symbol other than CreateInterface;
#   - with --glibc-floor, any GLIBC_ version above it (with the symbols that want it).
# Prints what each module needs when it passes. Exit status: 0 all pass, 1 a breach, 2 usage.
set -euo pipefail

floor=""
modules=()
while [ $# -gt 0 ]; do
    case $1 in
        --glibc-floor)
            [ $# -ge 2 ] || { echo "check_module: --glibc-floor needs a version such as 2.31" >&2; exit 2; }
            floor=$2; shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "check_module: unknown option $1" >&2; exit 2 ;;
        *) modules+=("$1"); shift ;;
    esac
done
[ ${#modules[@]} -gt 0 ] || { echo "usage: check_module.sh [--glibc-floor VERSION] MODULE..." >&2; exit 2; }
command -v readelf >/dev/null || { echo "check_module: readelf is missing (binutils)" >&2; exit 2; }

# version_above A B: true when version A sorts after B.
version_above() {
    [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n1)" = "$1" ]
}

status=0
for module in "${modules[@]}"; do
    if [ ! -f "$module" ]; then
        echo "check_module: $module: no such file"; status=1; continue
    fi
    if ! header=$(readelf -h "$module" 2>&1); then
        echo "check_module: $module: not an ELF file: $header"; status=1; continue
    fi
    class=$(echo "$header" | sed -n 's/^ *Class: *//p')
    dynamic=$(readelf -W -d "$module")
    symbols=$(readelf -W --dyn-syms "$module")
    needs=$(readelf -W -V "$module" | sed -n '/Version needs section/,/^$/p')
    breaches=()

    while read -r path; do
        [ -n "$path" ] && breaches+=("$path")
    done < <(echo "$dynamic" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\1 \2: searched first for every needed library/p')

    needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    while read -r lib; do
        [ -n "$lib" ] && breaches+=("needs $lib: one OpenSSL major version")
    done < <(echo "$needed" | grep -E '^lib(crypto|ssl)\.so' || true)

    # "File: libcurl.so.4" lines open each library's list of "Name: VERSION" lines.
    while read -r file version; do
        breaches+=("symbol version $version of $file: binds only to a build of that library that defines it")
    done < <(echo "$needs" | awk '/File:/ {for (i = 1; i < NF; i++) if ($i == "File:") file = $(i + 1)}
                                   /Name:/ {for (i = 1; i < NF; i++) if ($i == "Name:") print file, $(i + 1)}' |
             grep -v -E ' GLIBC_[0-9.]+$' || true)

    # Defined global or weak symbols of the dynamic table (not the section and file markers).
    while read -r name; do
        breaches+=("exports $name: only CreateInterface may leave the module")
    done < <(echo "$symbols" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") &&
                                    $4 != "SECTION" && $4 != "FILE" {print $8}' |
             sed 's/@.*//' | grep -v -x -E 'CreateInterface|_init|_fini|_edata|_end|__bss_start' || true)

    if [ -n "$floor" ]; then
        for version in $(echo "$needs" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V || true); do
            if version_above "${version#GLIBC_}" "$floor"; then
                users=$(echo "$symbols" | grep -o "[A-Za-z0-9_]*@$version\b" | sed 's/@.*//' | sort -u | tr '\n' ' ' || true)
                breaches+=("needs $version, above the floor $floor: ${users% }")
            fi
        done
    fi

    if [ ${#breaches[@]} -gt 0 ]; then
        echo "check_module: $module ($class): ${#breaches[@]} breach(es)"
        printf '  %s\n' "${breaches[@]}"
        status=1
    else
        newest=$(echo "$needs" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V | tail -n1 || true)
        echo "check_module: $module ($class): ok; needs $(echo $needed | sed 's/ /, /g'); newest C library version ${newest:-none}${floor:+ (floor $floor)}"
    fi
done
exit $status
