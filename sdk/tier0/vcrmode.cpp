#define TIER0_DLL_EXPORT
#include <tier0/vcrmode.h>

#include <errno.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace {

VCRMode_t VCR_GetMode()
{
    return VCR_Disabled;
}

double VCR_Hook_Sys_FloatTime(double time)
{
    return time;
}

int VCR_Hook_recvfrom(int s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen)
{
    if (len < 0 || (fromlen && *fromlen < 0))
    {
        errno = EINVAL;
        return -1;
    }
    socklen_t addrlen = fromlen ? (socklen_t)*fromlen : 0;
    ssize_t ret = recvfrom(s, buf, (size_t)len, flags, from, fromlen ? &addrlen : NULL);
    if (fromlen && ret >= 0)
        *fromlen = (int)addrlen;
    return (int)ret;
}

// Nothing is ever recorded or played back: entries the server never needs stay empty, the
// rest pass straight through to the system.
VCR_t MakeVCRFuncs()
{
    VCR_t funcs = {};
    funcs.GetMode = VCR_GetMode;
    funcs.Hook_Sys_FloatTime = VCR_Hook_Sys_FloatTime;
    funcs.Hook_recvfrom = VCR_Hook_recvfrom;
    return funcs;
}

VCR_t s_VCRFuncs = MakeVCRFuncs();

} // namespace

VCR_t* g_pVCR = &s_VCRFuncs;
