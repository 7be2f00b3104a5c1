#include "protections/net_guard.h"

#include "core/perf_meter.h"

#include "core/interfaces.h"
#include "edict.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "logs/log_file.h"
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
// Set while the wrapper is in the entry's chain: in the table itself, or behind a module that
// wrapped the entry after us.
RecvFromFn s_pfnEngineRecvFrom = nullptr;
// Every read that passed through the wrapper, empty ones included; only Tick looks at it.
unsigned int s_uReads = 0;

// The traffic judgement runs about once a second at 66 ticks, and speaks after this many
// quiet judgements in a row with players on the server.
const int FRAMES_PER_CHECK = 66;
const int QUIET_CHECKS_BEFORE_WARNING = 30;

int GuardedRecvFrom(int s, char *buf, int len, int flags, struct sockaddr *from, int *fromlen)
{
    for (;;)
    {
        int iLength = s_pfnEngineRecvFrom(s, buf, len, flags, from, fromlen);
        s_uReads++;
        // The judgement only: the engine's own read is not the plugin's cost.
        QXPerfScope perf(g_QXPerf, QXPerfMeter::kDatagram);
        if (!QXShouldDiscardDatagram(reinterpret_cast<const unsigned char *>(buf), iLength, s_bDropEmptyAndL,
                                     s_bDropPlayerQueries))
            return iLength;
    }
}

bool AnyHumanConnected()
{
    return FindPlayerEdict([](edict_t *pEdict, IPlayerInfo *, void *) { return IsConnectedHuman(pEdict); }, nullptr) !=
           nullptr;
}

// The guard the variables' callback reaches: the first one built, the plugin's. Guards a test
// builds beside it never take the callback over.
QXNetGuard *s_pOwner = nullptr;

void NetVariableChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (s_pOwner)
        s_pOwner->RefreshHook();
}
} // namespace

ConVar qx_dosprotect("qx_dosprotect", "1", 0, "Enable/Disable DoS protection (from several known srcds attack methods)",
                     true, 0.0f, true, 1.0f, NetVariableChanged);
ConVar qx_ignoreplayerqueries("qx_ignoreplayerqueries", "0", 0, "Hides servers player list by ignoring player queries",
                              true, 0.0f, true, 1.0f, NetVariableChanged);

QXNetGuard::QXNetGuard(const QXServerState &state)
    : m_State(state), m_Hook("[Qorvex] Net Hook Enabled\n", "[Qorvex] Net Hook Disabled\n"), m_uReadsAtLastCheck(0),
      m_iFramesToCheck(FRAMES_PER_CHECK), m_iQuietChecks(0), m_bNotSeeing(false), m_bWarned(false),
      m_Claim(s_pOwner, this)
{
}

void QXNetGuard::SetHooked(bool bAdd)
{
    m_iQuietChecks = 0;
    m_uReadsAtLastCheck = s_uReads;
    if (!g_pVCR)
        return;
    if (bAdd)
    {
        // Still behind another module's wrapper: chaining again would make the wrapper call itself.
        if (s_pfnEngineRecvFrom)
            return;
        s_pfnEngineRecvFrom = g_pVCR->Hook_recvfrom;
        g_pVCR->Hook_recvfrom = GuardedRecvFrom;
        return;
    }
    if (!s_pfnEngineRecvFrom)
        return;
    if (g_pVCR->Hook_recvfrom == GuardedRecvFrom)
    {
        g_pVCR->Hook_recvfrom = s_pfnEngineRecvFrom;
        s_pfnEngineRecvFrom = nullptr;
        return;
    }
    LogMessage(true, "[Qorvex] Another module replaced the engine's datagram entry after Qorvex: left in place, "
                     "Qorvex's filter stays behind it and lets everything through\n");
}

void QXNetGuard::Tick()
{
    if (--m_iFramesToCheck > 0)
        return;
    m_iFramesToCheck = FRAMES_PER_CHECK;
    unsigned int uReads = s_uReads;
    if (!IsHookInstalled() || !s_pfnEngineRecvFrom || uReads != m_uReadsAtLastCheck)
    {
        m_uReadsAtLastCheck = uReads;
        m_iQuietChecks = 0;
        m_bNotSeeing = false;
        return;
    }
    // A connected client sends every tick; without one, a quiet socket proves nothing.
    if (!AnyHumanConnected() || ++m_iQuietChecks < QUIET_CHECKS_BEFORE_WARNING)
        return;
    m_bNotSeeing = true;
    if (m_bWarned)
        return;
    m_bWarned = true;
    LogMessage(true, "[Qorvex] WARNING: The datagram filter is not seeing traffic on this server "
                     "(qx_dosprotect and qx_ignoreplayerqueries have no effect)\n");
}

bool QXNetGuard::RefreshHook()
{
    if (m_State.bActive)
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
