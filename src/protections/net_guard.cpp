#include "protections/net_guard.h"

#include "core/plugin.h"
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

const unsigned char CONNECTIONLESS_BYTE = 0xFF;
const int CONNECTIONLESS_HEADER = 4;
const unsigned char TYPE_L = 'l';
const unsigned char TYPE_PLAYER_QUERY = 'U';

int GuardedRecvFrom(int s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen)
{
    for (;;)
    {
        int iLength = s_pfnEngineRecvFrom(s, buf, len, flags, from, fromlen);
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

bool QXShouldDiscardDatagram(const unsigned char *pData, int iLength, bool bDropEmptyAndL, bool bDropPlayerQueries)
{
    if (iLength == 0)
        return bDropEmptyAndL;
    // Errors, "nothing waiting" and datagrams too short to carry a type all go to the engine.
    if (iLength <= CONNECTIONLESS_HEADER)
        return false;
    for (int i = 0; i < CONNECTIONLESS_HEADER; i++)
        if (pData[i] != CONNECTIONLESS_BYTE)
            return false;
    unsigned char type = pData[CONNECTIONLESS_HEADER];
    if (type == TYPE_L)
        return bDropEmptyAndL;
    if (type == TYPE_PLAYER_QUERY)
        return bDropPlayerQueries;
    return false;
}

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
