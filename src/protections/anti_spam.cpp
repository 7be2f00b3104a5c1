// The anti-spam rule of QXCommandGuard: one shared per-player budget for the console commands
// the engine dispatches for a player and the game commands that reach ClientCommand.
#include <string.h>

#include "core/interfaces.h"
#include "edict.h"
#include "engine/messaging.h"
#include "logs/server_log.h"
#include "protections/command_guard.h"
#include "tier0/dbg.h"
#include "tier0/platform.h"
#include "tier1/strtools.h"

using namespace SourceHook;

namespace
{
// The guard that owns the limit variable's callback (see OwnLimitCallback).
QXCommandGuard *s_pLimitOwner = nullptr;

void LimitChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (s_pLimitOwner)
        s_pLimitOwner->OnLimitVariableChanged();
}

// Game commands clients send in bursts by design (buying, voice state) or that server-side
// script plugins answer are left out of the count.
bool IsExemptGameCommand(const char *pszName)
{
    return V_stricmp(pszName, "buy") == 0 || V_stricmp(pszName, "vban") == 0 || V_stricmp(pszName, "VModEnable") == 0 ||
           V_strnicmp(pszName, "es_", 3) == 0;
}

bool IsExemptServerCommand(const ConCommand *pCommand)
{
    if (!pCommand)
        return false;
    const char *pszName = pCommand->GetName();
    return strcmp(pszName, "use") == 0 || strncmp(pszName, "es_", 3) == 0;
}

// The windows run on the engine's clock, not on game time: game time stands still while the
// server is paused, and chat and commands keep coming then.
double CommandClock()
{
    return Plat_FloatTime();
}

// A flood is one line in the server's log per window, at its first refused command.
void LogFirstRefusal(edict_t *pEdict, const QXCommandRecord &record, int iLimit, const char *pszCommand)
{
    if (record.iCount != iLimit + 1 || pEdict->IsFree() || !IsConnectedHuman(pEdict))
        return;
    char szLimit[16];
    V_snprintf(szLimit, sizeof(szLimit), "%d", iLimit);
    QXLogProperty props[] = {{"command", pszCommand}, {"limit", szLimit}};
    QXServerLogPlayer(pEdict, "spam", props, 2);
}
} // namespace

ConVar qx_antispam_max_cmds_per_sec("qx_antispam_max_cmds_per_sec", "5", FCVAR_UNLOGGED,
                                    "Protect the server from lag induced by command spam (0=Disable / >0=Allow this "
                                    "many commands per second from a player / Recommended=5)",
                                    true, 0.0f, true, 66.0f, LimitChanged);

bool QXCountCommand(QXCommandRecord &record, double flNow, int iLimit)
{
    // A fixed window: it opens with the first command after the previous one ran out.
    if (record.flWindowStart > flNow - 1.0f)
    {
        record.iCount++;
    }
    else
    {
        record.flWindowStart = flNow;
        record.iCount = 1;
    }
    return record.iCount > iLimit;
}

void QXCommandGuard::TellRefused(edict_t *pEdict)
{
    if (!pEdict->IsFree() && IsConnectedHuman(pEdict))
        ConsoleToPlayer(pEdict, "[Qorvex] Command blocked due to anti-spam settings\n");
}

META_RES QXCommandGuard::ServerCommandRule(edict_t *pEdict, QXCommandRecord &record, const ConCommand *pCommand)
{
    if (m_iLimit <= 0 || IsExemptServerCommand(pCommand))
        return MRES_IGNORED;
    if (!QXCountCommand(record, CommandClock(), m_iLimit))
        return MRES_IGNORED;
    LogFirstRefusal(pEdict, record, m_iLimit, pCommand ? pCommand->GetName() : "");
    TellRefused(pEdict);
    return MRES_SUPERCEDE;
}

bool QXCommandGuard::ClientCommandRule(edict_t *pEdict, QXCommandRecord &record, const CCommand &args)
{
    if (m_iLimit <= 0)
        return false;
    const char *pszName = args.ArgC() > 0 ? args.Arg(0) : "";
    if (!pszName || IsExemptGameCommand(pszName))
        return false;
    if (!QXCountCommand(record, CommandClock(), m_iLimit))
        return false;
    LogFirstRefusal(pEdict, record, m_iLimit, pszName);
    TellRefused(pEdict);
    return true;
}

void QXCommandGuard::OwnLimitCallback()
{
    s_pLimitOwner = this;
}

void QXCommandGuard::ReleaseLimitCallback()
{
    s_pLimitOwner = nullptr;
}

void QXCommandGuard::OnLimitVariableChanged()
{
    int iValue = qx_antispam_max_cmds_per_sec.GetInt();
    // Once a map has run the limit stays what the server started with.
    if (gpGlobals && (gpGlobals->curtime > 0.0f || gpGlobals->framecount > 0))
    {
        if (iValue != m_iLimit)
        {
            // Calls this callback again, which then finds the two equal.
            qx_antispam_max_cmds_per_sec.SetValue(m_iLimit);
            Msg("[Qorvex] This cvar may not be changed whilst the server is active (in game)\n");
        }
        return;
    }
    m_iLimit = iValue;
}
