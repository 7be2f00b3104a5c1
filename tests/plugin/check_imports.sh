#!/usr/bin/env bash
# check_imports.sh <module> <tier0 library name>
# Every name the module imports must be one a real dedicated server provides: the C library
# and its siblings (libdl, libm, libpthread) by their version tags, libcurl's curl_ functions
# without one (they bind to any libcurl.so.4), and tier0's exports as the engine's tier0 names
# them. Weak references may stay unresolved. The needed libraries must be those a server has,
# tier0 under its shipped name.
set -euo pipefail
module=$1 tier0=$2

tier0_names='^(Msg|Warning|Error|Log|DevMsg|DevWarning|DevLog|ConMsg|ConWarning|ConLog|ConColorMsg|ConDMsg|ConDWarning|ConDColorMsg|ConDLog|DMsg|DWarning|DLog|NetMsg|NetWarning|NetLog|COM_TimestampedLog|SpewOutputFunc|GetSpewOutputFunc|_SpewInfo|_SpewMessage|_DSpewMessage|ColorSpewMessage|CommandLine_Tier0|g_pVCR|Plat_FloatTime|Plat_MSTime|Plat_localtime|Plat_gmtime|Plat_ctime|Plat_timegm|Plat_GetCommandLine|Plat_IsInDebugSession|ThreadGetCurrentId|ThreadInMainThread|ThreadSleep|ThreadInterlocked[A-Za-z0-9]*|GetCPUInformation|_Z6DevMsgPKcz|_Z10DevWarningPKcz|_Z6DevLogPKcz|_Z6ConMsgPKcz|_Z10ConWarningPKcz|_Z6ConLogPKcz|_Z11ConColorMsgRK5ColorPKcz)$'
versions='@GLIBC_[0-9.]+$'
curl_names='^curl_[a-z_]+$'

bad=$(nm -D --undefined-only "$module" | awk '$1 != "w" && $1 != "v" {print $NF}' \
    | grep -v -E "$versions" | grep -v -E "$tier0_names" | grep -v -E "$curl_names" || true)
if [[ -n $bad ]]; then
    echo "imports that no dedicated server provides:"; echo "$bad"; exit 1
fi

libs=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
bad_libs=$(echo "$libs" | grep -v -x -E "$tier0|libc\.so\.6|libdl\.so\.2|libm\.so\.6|libpthread\.so\.0|libcurl\.so\.4|ld-linux(-x86-64)?\.so\.2" || true)
if [[ -n $bad_libs ]]; then
    echo "needed libraries a dedicated server does not have:"; echo "$bad_libs"; exit 1
fi
if ! echo "$libs" | grep -q -x -F "$tier0"; then
    echo "tier0 is not needed as $tier0:"; echo "$libs"; exit 1
fi
echo "needed: $(echo $libs)"
echo "imports: $(nm -D --undefined-only "$module" | wc -l) names, all provided"
