/*
 * Backs the administrator commands for SourceTV recording and team kicks, and watches two engine
 * commands through SourceHook. The console commands reach the object through s_pOwner.
 * FindCommands must have found both tv_record and pause before SetHooked does anything;
 * UpdateHooks then follows the server's active state and RemoveHooks takes the hooks off. Record
 * issues tv_record through the server console, so with the hooks in place it also leads to
 * OnRecordPost, as a tv_record typed by hand does. Kicks go through the ban queue.
 */
#include "match/match_admin.h"

#include "core/interfaces.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/player_util.h"
#include "engine/server_command.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "icvar.h"
#include "logs/ban_queue.h"
#include "match/live_on_three.h"
#include "match/match_util.h"
#include "tier0/dbg.h"
#include "tier0/platform.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"
#include "logs/server_log.h"

using namespace SourceHook;

namespace
{
const char *const DEFAULT_KICK_REASON = "Your team have been kicked from the server";

// The instance the qx_record, qx_stoprecord and qx_kick* commands reach: the first one built,
// the plugin's.
QXMatchAdmin *s_pOwner = nullptr;

// Variables and commands share one list, so IsCommand is tested first; it is also what makes the
// cast valid. The name must match exactly, case included, and null means that no such command is
// registered.
ConCommand *FindEngineCommand(const char *pszName)
{
    if (!g_pCVar)
        return nullptr;
    for (ConCommandBase *pBase = g_pCVar->GetCommands(); pBase; pBase = pBase->GetNext())
    {
        if (pBase->IsCommand() && strcmp(pBase->GetName(), pszName) == 0)
            return static_cast<ConCommand *>(pBase);
    }
    return nullptr;
}

// Prefers qx_demos over demos. If neither directory exists the prefix stays empty and the demo
// name carries no directory.
void DemoDirectory(char *pszOut, size_t uSize)
{
    pszOut[0] = '\0';
    if (!g_pFileSystem)
        return;
    if (g_pFileSystem->IsDirectory("qx_demos", "MOD"))
        V_snprintf(pszOut, uSize, "%s/", "qx_demos");
    else if (g_pFileSystem->IsDirectory("demos", "MOD"))
        V_snprintf(pszOut, uSize, "%s/", "demos");
}
} // namespace

CON_COMMAND(qx_record, "Records a SourceTV demo named MAPNAME_YYMMDD_HHMM")
{
    if (s_pOwner)
        s_pOwner->Record();
}

CON_COMMAND(qx_stoprecord, "Calls tv_stoprecord")
{
    if (s_pOwner)
        s_pOwner->StopRecord();
}

CON_COMMAND(qx_kickt, "Kick all terrorist team players")
{
    // ArgC counts the command itself, hence the minus one. A reason of several words must be
    // quoted: qx_kickt "bad team" passes 1 argument, without the quotes it passes 2 and is
    // refused.
    if (s_pOwner)
        s_pOwner->RunKickCommand("qx_kickt", 2, args.ArgC() - 1, args.ArgC() > 1 ? args.Arg(1) : "");
}

CON_COMMAND(qx_kickct, "Kick all counter-terrorist team players")
{
    if (s_pOwner)
        s_pOwner->RunKickCommand("qx_kickct", 3, args.ArgC() - 1, args.ArgC() > 1 ? args.Arg(1) : "");
}

CON_COMMAND(qx_kickspec, "Kick all spectating players")
{
    if (s_pOwner)
        s_pOwner->RunKickCommand("qx_kickspec", 1, args.ArgC() - 1, args.ArgC() > 1 ? args.Arg(1) : "");
}

// tm_year counts from 1900 and tm_mon from 0. Year 124, month 2, day 9 at 18:05 on de_dust2 with
// the prefix "demos/" gives demos/240309_1805_de_dust2.
void QXFormatDemoName(char *pszOut, size_t uSize, const char *pszPrefix, const struct tm &when, const char *pszMap)
{
    V_snprintf(pszOut, uSize, "%s%02i%02i%02i_%02i%02i_%s", pszPrefix, when.tm_year % 100, when.tm_mon + 1,
               when.tm_mday, when.tm_hour, when.tm_min, pszMap ? pszMap : "");
}

QXMatchAdmin::QXMatchAdmin(const QXServerState &state, QXBanQueue &banQueue, QXLiveOnThree &liveOnThree)
    : m_State(state), m_BanQueue(banQueue), m_LiveOnThree(liveOnThree),
      m_Record("[Qorvex] Hooked Server ConCommand \"tv_record\"\n",
               "[Qorvex] Unhooked Server ConCommand \"tv_record\"\n"),
      m_Pause("[Qorvex] Hooked Server ConCommand \"pause\"\n", "[Qorvex] Unhooked Server ConCommand \"pause\"\n"),
      m_pRecordCommand(nullptr), m_pPauseCommand(nullptr), m_Claim(s_pOwner, this)
{
}

// Both pointers are needed, as SetHooked hooks the two commands together or not at all.
bool QXMatchAdmin::FindCommands()
{
    m_pRecordCommand = FindEngineCommand("tv_record");
    m_pPauseCommand = FindEngineCommand("pause");
    return m_pRecordCommand && m_pPauseCommand;
}

// The last argument chooses the side: tv_record is hooked after it has run, pause before, since
// only a hook that runs first can block it. Removal must repeat the same command, handler and side
// as the add, or the hook stays in place.
void QXMatchAdmin::SetHooked(bool bAdd)
{
    if (!m_pRecordCommand || !m_pPauseCommand)
        return;
    if (bAdd)
    {
        SH_ADD_HOOK(ConCommand, Dispatch, m_pRecordCommand, SH_MEMBER(this, &QXMatchAdmin::OnRecordPost), true);
        SH_ADD_HOOK(ConCommand, Dispatch, m_pPauseCommand, SH_MEMBER(this, &QXMatchAdmin::OnPausePre), false);
    }
    else
    {
        SH_REMOVE_HOOK(ConCommand, Dispatch, m_pRecordCommand, SH_MEMBER(this, &QXMatchAdmin::OnRecordPost), true);
        SH_REMOVE_HOOK(ConCommand, Dispatch, m_pPauseCommand, SH_MEMBER(this, &QXMatchAdmin::OnPausePre), false);
    }
}

void QXMatchAdmin::UpdateHooks()
{
    // The callback given to m_Record sets or removes both hooks. m_Pause gets an empty one, which
    // keeps its own state in step without hooking pause a second time.
    bool bWanted = m_State.bActive;
    // Both commands are hooked and announced together, tv_record first.
    if (m_Record.Refresh(bWanted, [this](bool bAdd) { SetHooked(bAdd); }))
        m_Pause.Refresh(bWanted, [](bool) {});
}

void QXMatchAdmin::RemoveHooks()
{
    // As in UpdateHooks, the first callback takes off both hooks and the second has nothing left
    // to do.
    m_Record.RemoveSilently([this](bool bAdd) { SetHooked(bAdd); });
    m_Pause.RemoveSilently([](bool) {});
}

void QXMatchAdmin::Record()
{
    if (!g_pEngine || !gpGlobals)
        return;
    // Checked before any command is sent, so that a recording is not reported when there is no
    // SourceTV to make it.
    if (!QXFindSourceTV())
    {
        Msg("[Qorvex] SourceTV is not connected, use \"tv_enable 1\" then changelevel to activate\n");
        return;
    }
    time_t tNow = time(nullptr);
    struct tm now;
    if (!Plat_localtime(&tNow, &now))
    {
        Msg("[Qorvex] An error occurred whilst attempting to record SourceTV demo\n");
        return;
    }
    char szPrefix[32];
    DemoDirectory(szPrefix, sizeof(szPrefix));
    char szName[256];
    QXFormatDemoName(szName, sizeof(szName), szPrefix, now, STRING(gpGlobals->mapname));

    // The map name comes from outside the plugin: one quoted argument, never a second command.
    char szQuoted[256];
    QXQuoteArgument(szQuoted, sizeof(szQuoted), szName);
    char szLine[256];
    QXFormatServerCommand(szLine, sizeof(szLine), "tv_record %s", szQuoted);
    // Any recording still running is stopped first, because tv_record does not start a second one
    // beside it. Both lines are queued in this order and ServerExecute runs them before the
    // message below is printed.
    g_pEngine->ServerCommand("tv_stoprecord\n");
    g_pEngine->ServerCommand(szLine);
    g_pEngine->ServerExecute();
    Msg("[Qorvex] Recording demo to: \"%s\"\n", szName);
    QXLogProperty demo = {"demo", szName};
    QXServerLogWorld("demo_start", &demo, 1);
}

void QXMatchAdmin::StopRecord()
{
    if (!g_pEngine)
        return;
    g_pEngine->ServerCommand("tv_stoprecord\n");
    g_pEngine->ServerExecute();
}

void QXMatchAdmin::RunKickCommand(const char *pszCommand, int iTeam, int iArgs, const char *pszReason)
{
    // No argument means the default reason and one argument is the reason; with more, the usage
    // line is printed and nobody is kicked.
    if (iArgs == 0)
        pszReason = DEFAULT_KICK_REASON;
    else if (iArgs != 1)
    {
        Msg("%s format: %s <REASON>\n", pszCommand, pszCommand);
        return;
    }
    KickTeam(iTeam, pszReason);
}

void QXMatchAdmin::KickTeam(int iTeam, const char *pszReason)
{
    if (!QXMatchCommandAllowed(m_State))
        return;
    if (!g_pEngine || !gpGlobals || !g_pPlayerInfoManager)
        return;
    QXForEachPlayerSlot(
        [&](int, edict_t *pEdict)
        {
            IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
            // This return leaves the lambda, so it skips one slot and the walk goes on. SourceTV's
            // own client is passed over here.
            if (!pInfo || !pInfo->IsPlayer() || pInfo->IsHLTV())
                return;
            int iPlayerTeam = pInfo->GetTeamIndex();
            // Team 1 also takes in team 0, so qx_kickspec removes players who have not chosen a
            // side yet. For 2 and 3 the team must match exactly.
            bool bSelected = iTeam == 1 ? (iPlayerTeam == 1 || iPlayerTeam == 0) : iPlayerTeam == iTeam;
            if (bSelected)
                m_BanQueue.Kick(pEdict, pszReason);
        });
    // Called once after the walk over the slots, not for each player.
    m_BanQueue.ProcessQueue();
}

// Running after the command means the Steam IDs and settings are sent when tv_record has already
// been handled, so that they can appear in the demo.
void QXMatchAdmin::OnRecordPost(const CCommand &args)
{
    if (m_State.bActive && IsWarMode() && args.ArgC() >= 1)
        m_LiveOnThree.AnnounceSteamIds(true);
    RETURN_META(MRES_IGNORED);
}

void QXMatchAdmin::OnPausePre(const CCommand &args)
{
    ConVar *pPausable = g_ServerCvars.sv_pausable;
    // The pause is swallowed only in war mode during a running round, with sv_pausable on. After
    // the round has ended or in freeze time it passes to the engine, and with sv_pausable at 0 the
    // engine's own handling applies.
    if (m_State.bActive && IsWarMode() && pPausable && pPausable->GetInt() != 0 && !m_State.bRoundEnded &&
        !m_State.bFreezeTime)
        RETURN_META(MRES_SUPERCEDE);
    RETURN_META(MRES_IGNORED);
}
