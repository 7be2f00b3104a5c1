// The engine's VCR function table: the engine calls a few system functions through it so
// that a session can be recorded and replayed. The server program and every module see the
// one table exported by tier0; a module may replace an entry (and must put it back).
#ifndef TIER0_VCRMODE_H
#define TIER0_VCRMODE_H

#include <tier0/platform.h>

struct sockaddr;

enum VCRMode_t
{
    VCR_Invalid = -1,
    VCR_Disabled = 0,
    VCR_Record,
    VCR_Playback
};

struct VCR_t
{
    VCRMode_t (*GetMode)();
    // Given the real time, returns the time the engine should use.
    double (*Hook_Sys_FloatTime)(double time);
    // Same contract as recvfrom(2), with int lengths.
    int (*Hook_recvfrom)(int s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
};

PLATFORM_INTERFACE VCR_t* g_pVCR;

#define VCRGetMode g_pVCR->GetMode
#define VCRHook_Sys_FloatTime g_pVCR->Hook_Sys_FloatTime
#define VCRHook_recvfrom g_pVCR->Hook_recvfrom

#endif // TIER0_VCRMODE_H
