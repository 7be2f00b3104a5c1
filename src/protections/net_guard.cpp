#include "protections/net_guard.h"

#include "core/perf_meter.h"

#include "core/plugin.h"
#include "protections/net_datagram.h"
#include "tier0/vcrmode.h"
#include "tier1/convar.h"

namespace
{
typedef int (*RecvFromFn)(int s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen);

// The wrapper is a plain function in the engine's table, so what it needs lives here. Only
// RefreshHook and RemoveHook write it, on the game thread that also runs the wrapper.
bool s_bDropEmptyAndL = false;
bool s_bDropPlayerQueries = false;
RecvFromFn s_pfnEngineRecvFrom = nullptr;

int GuardedRecvFrom(int s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen)
{
    for (;;)
    {
        int iLength = s_pfnEngineRecvFrom(s, buf, len, flags, from, fromlen);
        // The judgement only: the engine's own read is not the plugin's cost.
        QXPerfScope perf(g_QXPerf, QXPerfMeter::kDatagram);
        if (!QXShouldDiscardDatagram(reinterpret_cast<const unsigned char *>(buf), iLength, s_bDropEmptyAndL,
                                     s_bDropPlayerQueries))
            return iLength;
    }
}

void NetVariableChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    g_QXPlugin.m_NetGuard.RefreshHook();
}
} // namespace

ConVar qx_dosprotect("qx_dosprotect", "1", 0, "Enable/Disable DoS protection (from several known srcds attack methods)",
                     true, 0.0f, true, 1.0f, NetVariableChanged);
ConVar qx_ignoreplayerqueries("qx_ignoreplayerqueries", "0", 0, "Hides servers player list by ignoring player queries",
                              true, 0.0f, true, 1.0f, NetVariableChanged);

QXNetGuard::QXNetGuard() : m_Hook("[Qorvex] Net Hook Enabled\n", "[Qorvex] Net Hook Disabled\n") {}

void QXNetGuard::SetHooked(bool bAdd)
{
    if (!g_pVCR)
        return;
    if (bAdd)
    {
        s_pfnEngineRecvFrom = g_pVCR->Hook_recvfrom;
        g_pVCR->Hook_recvfrom = GuardedRecvFrom;
        return;
    }
    g_pVCR->Hook_recvfrom = s_pfnEngineRecvFrom;
}

bool QXNetGuard::RefreshHook()
{
    if (g_QXPlugin.m_bActive)
    {
        s_bDropEmptyAndL = qx_dosprotect.GetInt() != 0;
        s_bDropPlayerQueries = qx_ignoreplayerqueries.GetInt() != 0;
    }
    else
    {
        s_bDropEmptyAndL = false;
        s_bDropPlayerQueries = false;
    }
    bool bWanted = s_bDropEmptyAndL || s_bDropPlayerQueries;
    return m_Hook.Refresh(bWanted, [this](bool bAdd) { SetHooked(bAdd); });
}

void QXNetGuard::RemoveHook()
{
    m_Hook.RemoveSilently([this](bool bAdd) { SetHooked(bAdd); });
}
