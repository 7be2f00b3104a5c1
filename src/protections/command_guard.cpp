#include "protections/command_guard.h"

#include "core/perf_meter.h"

#include <stdlib.h>
#include <string.h>

#include "core/interfaces.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/server_command.h"
#include "icvar.h"
#include "logs/log_file.h"
#include "tier0/dbg.h"
#include "tier1/strtools.h"

using namespace SourceHook;

namespace
{
void CrashBlockChanged(IConVar *pVar, const char *pszOldValue, float flOldValue);

// Names whose redefinition would hand a client or a configuration file the ban lists, the map,
// the passwords, SourceTV or the rate and interpolation limits the plugin enforces.
const char *const s_ProtectedAliases[] = {
    "kickid",
    "banid",
    "writeid",
    "changelevel",
    "log",
    "map",
    "exec",
    "sv_allow_wait_command",
    "sv_allow_color_correction",
    "sv_allow_voice_from_file",
    "sv_cheats",
    "sv_pure",
    "sv_pure_kick_clients",
    "mat_fullbright",
    "mp_restartgame",
    "mp_startmoney",
    "phys_timescale",
    "sv_client_predict",
    "sv_client_cmdrate_difference",
    "sv_client_min_interp_ratio",
    "sv_client_max_interp_ratio",
    "sv_minrate",
    "sv_maxrate",
    "sv_mincmdrate",
    "sv_maxcmdrate",
    "sv_minupdaterate",
    "sv_nostats",
    "sv_nonemesis",
    "sv_nomvp",
    "sv_disablefreezecam",
    "mp_round_restart_delay",
    "status",
    "password",
    "rcon_password",
    "sv_password",
    "tv_delay",
    "tv_enable",
    "tv_record",
    "tv_stoprecord",
    "tv_password",
    "quit",
};

const char *const s_ForbiddenEntityClasses[] = {
    "point_servercommand",
    "point_clientcommand",
    "logic_timer",
};

QXReplacementCommand s_EntFire("ent_fire", "Usage:\nent_fire <target> [action] [value] [delay] (Qorvex)", FCVAR_CHEAT,
                               QX_FILTER_ENT_FIRE);
QXReplacementCommand s_EntCreate("ent_create",
                                 "Creates an entity of the given type where the player is looking. (Qorvex)",
                                 FCVAR_CHEAT, QX_FILTER_ENT_CREATE);
QXReplacementCommand s_Alias("alias", "Alias a command. [Qorvex]", 0, QX_FILTER_ALIAS);

// The engine unloads a plugin's module inside this command's dispatch, before the dispatch
// returns. A hook on it would return into code that is no longer mapped once the plugin unloads
// itself that way; clients cannot run it, so the crash block has nothing to guard there.
bool IsUnloadCommand(const ConCommandBase *pBase)
{
    return strcmp(pBase->GetName(), "plugin_unload") == 0;
}

// The guard the engine's context-free callbacks (the variable's change, the replacement
// commands) reach: the first one built, the plugin's. Guards a test builds beside it never take
// the callbacks over.
QXCommandGuard *s_pOwner = nullptr;

bool IssuedByClientWhileActive()
{
    return s_pOwner && s_pOwner->IsClientCommandWhileActive();
}
} // namespace

ConVar qx_crashblock("qx_crashblock", "1", 0, "Protect the server from several known crash exploits", true, 0.0f, true,
                     1.0f, CrashBlockChanged);

namespace
{
void CrashBlockChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (!s_pOwner || !s_pOwner->IsActive())
        return;
    if (s_pOwner->RefreshCrashBlock())
        Msg("qx_crashblock changed now \"%s\"\n", CvarText(&qx_crashblock));
}
} // namespace

bool QXIsProtectedAliasName(const char *pszName)
{
    if (V_strnicmp(pszName, "qx_", 3) == 0 || QXIsIssuedCommandName(pszName))
        return true;
    for (const char *pszProtected : s_ProtectedAliases)
    {
        if (V_stricmp(pszName, pszProtected) == 0)
            return true;
    }
    return false;
}

bool QXIsForbiddenEntityClass(const char *pszClass)
{
    for (const char *pszForbidden : s_ForbiddenEntityClasses)
    {
        if (V_stricmp(pszClass, pszForbidden) == 0)
            return true;
    }
    return false;
}

QXCommandGuard::QXCommandGuard(const QXServerState &state)
    : m_State(state), m_CrashBlock("[Qorvex] Hooked ConCommands\n", "[Qorvex] Unhooked ConCommands\n"),
      m_pHooked(nullptr), m_iHooked(0), m_iHookedCapacity(0), m_pRegistryHooked(nullptr),
      m_iLimit(QX_ANTISPAM_DEFAULT_LIMIT)
{
    memset(m_Records, 0, sizeof(m_Records));
    if (!s_pOwner)
    {
        s_pOwner = this;
        OwnLimitCallback();
    }
}

QXCommandGuard::~QXCommandGuard()
{
    if (s_pOwner != this)
        return;
    s_pOwner = nullptr;
    ReleaseLimitCallback();
}

void QXCommandGuard::HookAllCommands(bool bAdd)
{
    if (!bAdd)
    {
        UnhookAllCommands();
        return;
    }
    if (!g_pCVar)
        return;
    // The registry first: a command unregistered from here on takes its hook with it.
    m_pRegistryHooked = g_pCVar;
    SH_ADD_HOOK(ICvar, UnregisterConCommand, m_pRegistryHooked, SH_MEMBER(this, &QXCommandGuard::OnUnregisterCommand),
                false);
    SH_ADD_HOOK(ICvar, UnregisterConCommands, m_pRegistryHooked, SH_MEMBER(this, &QXCommandGuard::OnUnregisterModule),
                false);
    // Only what is registered now: a command registered later waits for the next install.
    for (ConCommandBase *pBase = g_pCVar->GetCommands(); pBase; pBase = pBase->GetNext())
    {
        if (!pBase->IsCommand() || IsUnloadCommand(pBase))
            continue;
        if (m_iHooked == m_iHookedCapacity)
        {
            int iCapacity = m_iHookedCapacity ? m_iHookedCapacity * 2 : 256;
            void *pGrown = realloc(m_pHooked, (size_t)iCapacity * sizeof(HookedCommand));
            // Without room to remember a hook it is not added: one that cannot be removed by its
            // id could outlive its command.
            if (!pGrown)
                break;
            m_pHooked = static_cast<HookedCommand *>(pGrown);
            m_iHookedCapacity = iCapacity;
        }
        ConCommand *pCommand = static_cast<ConCommand *>(pBase);
        int iHookId =
            SH_ADD_HOOK(ConCommand, Dispatch, pCommand, SH_MEMBER(this, &QXCommandGuard::OnCommandDispatch), false);
        if (iHookId != 0)
            m_pHooked[m_iHooked++] = HookedCommand{pBase, iHookId};
    }
}

void QXCommandGuard::UnhookAllCommands()
{
    // By id, never through the command list: the list no longer holds commands deleted since.
    while (m_iHooked > 0)
        DropHooked(m_iHooked - 1);
    free(m_pHooked);
    m_pHooked = nullptr;
    m_iHookedCapacity = 0;
    if (m_pRegistryHooked)
    {
        SH_REMOVE_HOOK(ICvar, UnregisterConCommand, m_pRegistryHooked,
                       SH_MEMBER(this, &QXCommandGuard::OnUnregisterCommand), false);
        SH_REMOVE_HOOK(ICvar, UnregisterConCommands, m_pRegistryHooked,
                       SH_MEMBER(this, &QXCommandGuard::OnUnregisterModule), false);
        m_pRegistryHooked = nullptr;
    }
}

void QXCommandGuard::DropHooked(int i)
{
    SH_REMOVE_HOOK_ID(m_pHooked[i].iHookId);
    m_pHooked[i] = m_pHooked[--m_iHooked];
}

void QXCommandGuard::OnUnregisterCommand(ConCommandBase *pBase)
{
    // The command may be inside its destructor: compared by address only, never called.
    for (int i = 0; i < m_iHooked; i++)
    {
        if (m_pHooked[i].pCommand == pBase)
        {
            DropHooked(i);
            break;
        }
    }
    RETURN_META(MRES_IGNORED);
}

void QXCommandGuard::OnUnregisterModule(CVarDLLIdentifier_t id)
{
    // Still registered and whole here: the registry lets go of them after this hook.
    for (int i = m_iHooked - 1; i >= 0; i--)
    {
        if (m_pHooked[i].pCommand->GetDLLIdentifier() == id)
            DropHooked(i);
    }
    RETURN_META(MRES_IGNORED);
}

bool QXCommandGuard::RefreshCrashBlock()
{
    bool bWanted = m_State.bActive && qx_crashblock.GetInt() != 0;
    return m_CrashBlock.Refresh(bWanted, [this](bool bAdd) { HookAllCommands(bAdd); });
}

void QXCommandGuard::RemoveCrashBlock()
{
    m_CrashBlock.RemoveSilently([this](bool bAdd) { HookAllCommands(bAdd); });
}

QXCommandRecord *QXCommandGuard::RecordOf(edict_t *pEdict)
{
    if (!pEdict || !g_pEngine)
        return nullptr;
    int iSlot = g_pEngine->IndexOfEdict(pEdict) - 1;
    // Past the players' slots an index names some other entity, never a client.
    if (iSlot < 0 || iSlot >= QX_GUARD_SLOTS)
        return nullptr;
    return &m_Records[iSlot];
}

void QXCommandGuard::SetInServer(edict_t *pEdict, bool bInServer)
{
    if (QXCommandRecord *pRecord = RecordOf(pEdict))
    {
        pRecord->bInServer = bInServer;
        pRecord->flWindowStart = 0.0;
        pRecord->iCount = 0;
    }
}

void QXCommandGuard::OnClientPutInServer(edict_t *pEdict)
{
    SetInServer(pEdict, true);
}

void QXCommandGuard::OnClientDisconnect(edict_t *pEdict)
{
    SetInServer(pEdict, false);
}

void QXCommandGuard::ResetPlayers()
{
    memset(m_Records, 0, sizeof(m_Records));
}

void QXCommandGuard::OnCommandDispatch(const CCommand &args)
{
    QXPerfScope perf(g_QXPerf, QXPerfMeter::kCommandDispatch);
    // Before the first frame the server is still executing its own start-up lines.
    if (!gpGlobals || gpGlobals->framecount == 0 || !g_pEngine)
        RETURN_META(MRES_IGNORED);
    int iClient = m_State.iCommandClient;
    if (iClient < 0)
        RETURN_META(MRES_IGNORED);
    edict_t *pEdict = g_pEngine->PEntityOfEntIndex(iClient + 1);
    if (!pEdict || pEdict->IsFree())
        RETURN_META(MRES_IGNORED);
    QXCommandRecord *pRecord = RecordOf(pEdict);
    if (!pRecord || !pRecord->bInServer)
        RETURN_META(MRES_SUPERCEDE);
    RETURN_META(ServerCommandRule(pEdict, *pRecord, META_IFACEPTR(ConCommand)));
}

bool QXCommandGuard::CheckClientCommand(edict_t *pEdict, const CCommand &args)
{
    if (!pEdict || pEdict->IsFree())
        return true;
    QXCommandRecord *pRecord = RecordOf(pEdict);
    if (!pRecord || !pRecord->bInServer)
        return true;
    return ClientCommandRule(pEdict, *pRecord, args);
}

QXReplacementCommand::QXReplacementCommand(const char *pszName, const char *pszHelp, int iFlags,
                                           QXCommandFilter eFilter)
    : ConCommand(pszName, (FnCommandCallback_t) nullptr, pszHelp, iFlags), m_pEngineCommand(nullptr), m_eFilter(eFilter)
{
}

void QXReplacementCommand::Init()
{
    m_pEngineCommand = nullptr;
    for (ConCommandBase *pBase = g_pCVar ? g_pCVar->GetCommands() : nullptr; pBase; pBase = pBase->GetNext())
    {
        if (pBase == this || !pBase->IsCommand() || strcmp(pBase->GetName(), GetName()) != 0)
            continue;
        m_pEngineCommand = static_cast<ConCommand *>(pBase);
        break;
    }
    if (m_pEngineCommand)
        Msg("[Qorvex] Hooked Server ConCommand '%s'\n", GetName());
    else
        LogMessage(true, "[Qorvex] WARNING: Could not hook Server ConCommand '%s'\n", GetName());
    ConCommandBase::Init();
}

bool QXReplacementCommand::Allows(const CCommand &args) const
{
    switch (m_eFilter)
    {
    case QX_FILTER_ENT_FIRE:
        return !IssuedByClientWhileActive();
    case QX_FILTER_ENT_CREATE:
        return !(IssuedByClientWhileActive() && args.ArgC() > 1 && QXIsForbiddenEntityClass(args.Arg(1)));
    case QX_FILTER_ALIAS:
        // Applies to everybody, the server console and configuration files included.
        if (args.ArgC() > 1 && QXIsProtectedAliasName(args.Arg(1)))
        {
            Msg("[Qorvex] Secure warning: Alias could not be applied\n");
            return false;
        }
        return true;
    }
    return false;
}

void QXReplacementCommand::Dispatch(const CCommand &args)
{
    if (!Allows(args) || !m_pEngineCommand)
        return;
    // Past the crash block's hook: it already judged this command when it reached us.
    SH_CALL(m_pEngineCommand, &ConCommand::Dispatch)(args);
}
