// Linked into a test program, this curl_easy_setopt stands in front of libcurl's and makes it
// answer as libcurl 7.74 (Debian 11) does: the options it does not know yet (the named
// protocol lists of 7.85, quick exit of 7.87) are refused as unknown, everything else goes
// through unchanged.
#define CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_DEPRECATION
#include "old_curl_setopt.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>

std::vector<CURLoption> g_OldCurlRefused;
std::vector<std::pair<CURLoption, long>> g_OldCurlMasks;

// Every option the driver sets takes one long, pointer or function pointer, all of which
// travel as one machine word here.
extern "C" CURLcode curl_easy_setopt(CURL *pHandle, CURLoption eOption, ...)
{
    va_list ap;
    va_start(ap, eOption);
    void *pArg = va_arg(ap, void *);
    va_end(ap);
    if (eOption == CURLOPT_PROTOCOLS_STR || eOption == CURLOPT_REDIR_PROTOCOLS_STR || eOption == CURLOPT_QUICK_EXIT)
    {
        g_OldCurlRefused.push_back(eOption);
        return CURLE_UNKNOWN_OPTION;
    }
    if (eOption == CURLOPT_PROTOCOLS || eOption == CURLOPT_REDIR_PROTOCOLS)
        g_OldCurlMasks.push_back({eOption, (long)(intptr_t)pArg});
    typedef CURLcode (*SetOpt)(CURL *, CURLoption, ...);
    static SetOpt s_pReal = (SetOpt)dlsym(RTLD_NEXT, "curl_easy_setopt");
    return s_pReal(pHandle, eOption, pArg);
}
