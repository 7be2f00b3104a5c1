/*
 * Reports the server's health and settings to players in console, chat and menu.
 * GatherIssueState() takes one snapshot of server variables and plugin state, and IsCritical(),
 * HasNotice() and PrintWarnings() judge that snapshot, so a warning and its listing agree.
 * ShowConnectBanner() is the path for a joining player, while the Print functions also answer the
 * matching client commands. Small helpers turn a missing variable or engine answer into zero or
 * empty text.
 */
#include "core/status.h"

#include <stdlib.h>

#include "core/interfaces.h"
#include "core/plugin.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "icvar.h"
#include "tier0/icommandline.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// Variables of features that may not be part of this build; read by name so that the
// reports show whatever the server has.
const char *FindCvarText(const char *pszName)
{
    // The callers print the result or test its first character directly, so CvarText() has to
    // yield a string for a null variable as well.
    return CvarText(g_pCVar ? g_pCVar->FindVar(pszName) : nullptr);
}

// A missing variable reads as 0, the same as one set to 0; where the difference matters, as for
// tv_delay, the caller has to test the pointer itself.
int CvarInt(const ConVar *pVar)
{
    return pVar ? pVar->GetInt() : 0;
}

// Gives empty text instead of null, so that atoi() and the %s formats can take the result
// directly.
const char *ClientCvar(edict_t *pPlayer, const char *pszName)
{
    const char *pszValue =
        g_pEngine ? g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pPlayer), pszName) : nullptr;
    return pszValue ? pszValue : "";
}

int ClientCvarInt(edict_t *pPlayer, const char *pszName)
{
    return atoi(ClientCvar(pPlayer, pszName));
}

const char *NetworkId(edict_t *pPlayer)
{
    const char *pszId = g_pEngine ? g_pEngine->GetPlayerNetworkIDString(pPlayer) : nullptr;
    return pszId ? pszId : "";
}

// A critical issue outranks a notice, and with neither the player gets no warning. The same state
// goes to PrintWarnings(), so the list matches the chat line above it.
void ShowConnectWarning(edict_t *pPlayer)
{
    QXIssueState state = GatherIssueState();
    if (IsCritical(state))
        ChatToPlayer(pPlayer, "\x03WARNING: Qorvex reported a critical issue! [\x01qx_warnings\x03]\n");
    else if (HasNotice(state))
        ChatToPlayer(pPlayer, "Notice: Protections may be weakened \x03 [\x01qx_warnings\x03]\n");
    else
        return;

    ConsoleToPlayer(pPlayer, "\n[Qorvex] qx_warnings output:\n");
    PrintWarnings(pPlayer, state);
    ConsoleToPlayer(pPlayer, " \n");

    char szMenu[256];
    V_snprintf(szMenu, sizeof(szMenu),
               "->1.This server is protected by:\nQorvex Server Plugin [%s]\n \n->2.Configuration issues "
               "identified\nReview \"qx_warnings\"\n \n->3.Console Commands:\nqx_warnings (Show Warning "
               "Information)\nqx_netinfo (View Rates)\n",
               QX_VERSION);
    ShowMenu(QX_MENU_ONE_PLAYER, pPlayer, 10, szMenu);
}

void ShowConsoleBanner(edict_t *pPlayer)
{
    char szBanner[1024];
    V_snprintf(szBanner, sizeof(szBanner),
               "\n==============================================================\nThis server is protected by Qorvex "
               "%s Server Plugin\n\nRecognised Console Commands: 'qx_status' / 'qx_netinfo' / 'qx_players' / "
               "'qx_warnings'%s\n\nServer Tickrate: %i\n",
               QX_VERSION, " / 'qx_teamcash'", g_QXPlugin.m_State.iTickRate);
    ConsoleToPlayer(pPlayer, szBanner);
    PrintStatus(pPlayer);
    ConsoleToPlayer(pPlayer, "==============================================================\n\n");
}
} // namespace

QXIssueState GatherIssueState()
{
    QXIssueState state;
    state.bCheats = CvarInt(g_ServerCvars.sv_cheats) != 0;
    state.iPureLevel = g_QXPlugin.m_State.iPureLevel;
    state.bWarMode = IsWarMode();
    state.iStatus = g_iQXStatus;
    // Without a command line object nothing says VAC is off.
    state.bVacDisabled = CommandLine() && CommandLine()->FindParm("-insecure");
    state.bLan = CvarInt(g_ServerCvars.sv_lan) != 0;
    state.bHasTvDelay = g_ServerCvars.tv_delay != nullptr;
    state.iTvDelay = CvarInt(g_ServerCvars.tv_delay);
    state.bNetFilterBlind = g_QXPlugin.m_NetGuard.IsNotSeeingTraffic();
    return state;
}

// A pure level other than 1 or 2 is critical in any mode; level 1 is only a notice outside war
// mode but critical in it. Running without VAC counts only when the server is not on a LAN.
bool IsCritical(const QXIssueState &state)
{
    return state.bCheats || (state.iPureLevel != 1 && state.iPureLevel != 2) ||
           (state.bWarMode && state.iPureLevel == 1) || state.iStatus == QX_STATUS_CONSISTENCY_FAILED ||
           state.iStatus == QX_STATUS_SERVER_MODIFIED || (state.bVacDisabled && !state.bLan);
}

namespace
{
// A server without SourceTV has no delay to be too small.
bool TvDelayTooSmall(const QXIssueState &state)
{
    // The limit is exclusive: 29 is too small, 30 is enough. LAN servers are exempt.
    return !state.bLan && state.bHasTvDelay && state.iTvDelay < 30;
}
} // namespace

// Independent of IsCritical(): in war mode a pure level of 1 satisfies both, so it appears in both
// lists.
bool HasNotice(const QXIssueState &state)
{
    return state.iPureLevel == 1 || TvDelayTooSmall(state) || state.bNetFilterBlind;
}

// Works out the rates a client ends up with under the server's limits. The update rate is settled
// before the command rate, which is tied to it. With rate limits 5000 to 20000, both other rates
// 30 to 66 and a difference of 10, a request of 30000/101/20 (rate/command/update) gives rate
// 20000, then update 30, then command 101 cut to 40.
QXRates EffectiveRates(const QXRates &requested, const QXRateLimits &limits)
{
    int r = requested.iRate;
    int c = requested.iCmdRate;
    int u = requested.iUpdateRate;

    if (limits.iMaxRate > 0 && r > limits.iMaxRate)
        r = limits.iMaxRate;
    // A rate below 1000 is lifted to 1000 when the maximum lies above it: 500 under a maximum of
    // 20000 becomes 1000.
    if (r <= 999 && r < limits.iMaxRate)
        r = 1000;
    if (limits.iMinRate > 0)
    {
        // Matters when the maximum is 0 or higher than this: with a minimum of 5000 and a maximum
        // of 0, a request of 2000000 comes down to 1048576.
        if (r > 1048576)
            r = 1048576;
        if (r < limits.iMinRate)
            r = limits.iMinRate;
    }

    if (u < limits.iMinUpdateRate)
        u = limits.iMinUpdateRate;
    if (u > limits.iMaxUpdateRate)
        u = limits.iMaxUpdateRate;

    int d = limits.iCmdRateDifference;
    // A negative difference or a minimum command rate of 0 unties the two rates. Otherwise the
    // command rate is first brought within d of the settled update rate; a difference of 0 makes
    // them equal before the limits below apply.
    if (d >= 0 && limits.iMinCmdRate > 0)
    {
        if (c > u + d)
            c = u + d;
        else if (c < u - d)
            c = u - d;
    }
    if (c < limits.iMinCmdRate)
        c = limits.iMinCmdRate;
    if (c > limits.iMaxCmdRate && limits.iMinCmdRate > 0)
        c = limits.iMaxCmdRate;
    // These last bounds hold whatever the variables say: a command rate of 120 allowed by a
    // maximum of 128 still ends at 100.
    if (c < 10)
        c = 10;
    if (c > 100)
        c = 100;

    QXRates effective = {r, c, u};
    return effective;
}

// PrintNetInfo() reads this once per report, so its rows share the same limits. A variable the
// server lacks becomes 0, which EffectiveRates() takes as no limit for the minimum and maximum
// rate.
QXRateLimits CurrentRateLimits()
{
    QXRateLimits limits;
    limits.iMinRate = CvarInt(g_ServerCvars.sv_minrate);
    limits.iMaxRate = CvarInt(g_ServerCvars.sv_maxrate);
    limits.iMinCmdRate = CvarInt(g_ServerCvars.sv_mincmdrate);
    limits.iMaxCmdRate = CvarInt(g_ServerCvars.sv_maxcmdrate);
    limits.iMinUpdateRate = CvarInt(g_ServerCvars.sv_minupdaterate);
    limits.iMaxUpdateRate = CvarInt(g_ServerCvars.sv_maxupdaterate);
    limits.iCmdRateDifference = CvarInt(g_ServerCvars.sv_client_cmdrate_difference);
    return limits;
}

// Sends the report in blocks. szText is refilled for several of them, so each must be sent before
// the next is formatted.
void PrintStatus(edict_t *pPlayer)
{
    char szText[1024];
    bool bWarMode = IsWarMode();

    char szStatus[128];
    V_snprintf(szStatus, sizeof(szStatus), "\nQorvex Status (%i): %s\n", g_iQXStatus, GetStatusText(g_iQXStatus));
    ConsoleToPlayer(pPlayer, szStatus);

    char szWarMode[32];
    V_snprintf(szWarMode, sizeof(szWarMode), "Qorvex WarMode: %s\n", bWarMode ? "ENABLED" : "DISABLED");
    ConsoleToPlayer(pPlayer, szWarMode);

    const char *pszDx = "DISABLED";
    // Outside war mode the line reads DISABLED whatever qx_force_dx holds; in war mode, values
    // other than 1 and 2 do the same.
    if (bWarMode)
    {
        int iDx = qx_force_dx.GetInt();
        if (iDx == 1)
            pszDx = "DirectX9";
        else if (iDx == 2)
            pszDx = "DirectX8";
    }
    char szDx[48];
    V_snprintf(szDx, sizeof(szDx), "Qorvex DX Force: %s\n", pszDx);
    ConsoleToPlayer(pPlayer, szDx);

    V_snprintf(szText, sizeof(szText), "\nImportant Server Cvars:\n sv_cheats: %s\n sv_pure: %i\n tv_delay: %s\n",
               CvarText(g_ServerCvars.sv_cheats), g_QXPlugin.m_State.iPureLevel, CvarText(g_ServerCvars.tv_delay));
    ConsoleToPlayer(pPlayer, szText);

    V_snprintf(szText, sizeof(szText),
               "\nServer Net Settings:\n sv_minrate %s \t sv_maxrate %s\n sv_mincmdrate %s \t sv_maxcmdrate %s\n "
               "sv_minupdaterate %s \t sv_maxupdaterate %s\n sv_clockcorrection_msecs %s",
               CvarText(g_ServerCvars.sv_minrate), CvarText(g_ServerCvars.sv_maxrate),
               CvarText(g_ServerCvars.sv_mincmdrate), CvarText(g_ServerCvars.sv_maxcmdrate),
               CvarText(g_ServerCvars.sv_minupdaterate), CvarText(g_ServerCvars.sv_maxupdaterate),
               CvarText(g_ServerCvars.sv_clockcorrection_msecs));
    ConsoleToPlayer(pPlayer, szText);

    const char *pszMatchConfig = FindCvarText("qx_matchconfig");
    char szMatchConfig[256];
    V_snprintf(szMatchConfig, sizeof(szMatchConfig), "qx_matchconfig: %s", pszMatchConfig[0] ? pszMatchConfig : "NONE");
    V_snprintf(szText, sizeof(szText),
               "\nQorvex Settings:\n qx_allowcashcalling: %s / qx_antiflash: %s / qx_antismoke: %s / "
               "qx_antispeedhack: %s / qx_crouchfix: %s / qx_deadvoice: %s / qx_illegaldefusefix: %s / "
               "qx_readyup_max: %s / qx_removals: %s / qx_fadetoblack: %s / qx_startmoney: %s / %s\n",
               FindCvarText("qx_allowcashcalling"), FindCvarText("qx_antiflash"), FindCvarText("qx_antismoke"),
               FindCvarText("qx_antispeedhack"), FindCvarText("qx_crouchfix"), FindCvarText("qx_deadvoice"),
               FindCvarText("qx_illegaldefusefix"), FindCvarText("qx_readyup_max"), FindCvarText("qx_removals"),
               FindCvarText("qx_fadetoblack"), FindCvarText("qx_startmoney"), szMatchConfig);
    ConsoleToPlayer(pPlayer, szText);

    const QXAuthHost *pHost = g_QXPlugin.m_AuthHosts.CurrentHost();
    if (pHost)
    {
        V_snprintf(szText, sizeof(szText), " qx_authhost: \"%s\" (%s)\n", pHost->DisplayName(),
                   pHost->IsKnown() ? "Known" : "UNKNOWN");
        ConsoleToPlayer(pPlayer, szText);
    }
    else
    {
        ConsoleToPlayer(pPlayer, " qx_authhost: NONE\n");
    }
}

void PrintWarnings(edict_t *pPlayer)
{
    PrintWarnings(pPlayer, GatherIssueState());
}

// The critical list comes first, then the notices; either may be absent, and with both absent a
// single line says so. A condition added to IsCritical() or HasNotice() needs its own line here,
// or a heading can appear with nothing below it.
void PrintWarnings(edict_t *pPlayer, const QXIssueState &state)
{
    bool bNotice = HasNotice(state);
    if (IsCritical(state))
    {
        ConsoleToPlayer(pPlayer, "Critical Warnings:\n");
        if (state.bCheats)
            ConsoleToPlayer(pPlayer, "-sv_cheats is active\n");
        if (state.iPureLevel != 1 && state.iPureLevel != 2)
        {
            ConsoleToPlayer(pPlayer, "-sv_pure is disabled\n");
        }
        else if (state.bWarMode && state.iPureLevel == 1)
        {
            char szPure[128];
            V_snprintf(szPure, sizeof(szPure), "-sv_pure is set to %i\n", state.iPureLevel);
            ConsoleToPlayer(pPlayer, szPure);
        }
        if (state.iStatus == QX_STATUS_CONSISTENCY_FAILED)
            ConsoleToPlayer(pPlayer, "-Qorvex module has become corrupted or has been modified!\n");
        else if (state.iStatus == QX_STATUS_SERVER_MODIFIED)
            ConsoleToPlayer(pPlayer, "-The server has been modified in a way which may affect competitive play\n");
        if (state.bVacDisabled && !state.bLan)
            ConsoleToPlayer(pPlayer, "-VAC has been disabled\n");
        // Critical issues alone end here; with notices as well, a blank line separates the lists.
        if (!bNotice)
            return;
        ConsoleToPlayer(pPlayer, " \n");
    }
    else if (!bNotice)
    {
        ConsoleToPlayer(pPlayer, "[Qorvex] No issues identified\n");
        return;
    }

    if (TvDelayTooSmall(state))
        ConsoleToPlayer(pPlayer, "-The Source TV delay is very small\n");
    ConsoleToPlayer(pPlayer, "Notices (Non-Critical Issues):\n");
    if (state.iPureLevel == 1)
        ConsoleToPlayer(pPlayer,
                        "-sv_pure set to 1, the server is following a white-list (use command \"sv_pure\" to view)\n");
    if (state.iStatus == QX_STATUS_NO_CONTACT)
        ConsoleToPlayer(pPlayer, "-Plugin is unable to contact the Qorvex website! Consistency can not be verified!\n");
    if (state.bNetFilterBlind)
        ConsoleToPlayer(pPlayer, "-The datagram filter is not seeing traffic on this server (qx_dosprotect and "
                                 "qx_ignoreplayerqueries have no effect)\n");
}

// Prints a header and one row per connected human to the asker. The widths of both formats must
// match: "#%-5d" fills the six characters of "%-6s", and "%6i/%-3i/%-3i" the fourteen of the rate
// column.
void PrintNetInfo(edict_t *pPlayer)
{
    if (!g_pEngine || !gpGlobals)
        return;

    char szLine[1024];
    V_snprintf(szLine, sizeof(szLine),
               "\nQorvex Client Net Settings:\n%-6s | %-32s | %-12s | %-14s | %-6s | %-4s | %-2s\n", "UID", "Name",
               "Steam ID", "  Rate/Cmd/Upd", "Interp", "Pred", "LC");
    ConsoleToPlayer(pPlayer, szLine);

    QXRateLimits limits = CurrentRateLimits();
    // The lambda holds references to szLine, limits and pPlayer, so it may only run before this
    // function returns.
    QXForEachConnectedHuman(
        [&](edict_t *pEdict)
        {
            QXRates requested = {ClientCvarInt(pEdict, "rate"), ClientCvarInt(pEdict, "cl_cmdrate"),
                                 ClientCvarInt(pEdict, "cl_updaterate")};
            QXRates effective = EffectiveRates(requested, limits);

            float *pLerp = g_QXPlugin.m_Offsets.LerpTime(EntityOfEdict(pEdict));
            float flLerp = pLerp ? *pLerp : 0.1f;

            // The client's own prediction setting: the server variable would read the same on
            // every row and say nothing about the player.
            int iPredict = ClientCvarInt(pEdict, "cl_predict") != 0 ? 1 : 0;
            int iLagComp = ClientCvarInt(pEdict, "cl_lagcompensation") != 0 ? 1 : 0;

            V_snprintf(szLine, sizeof(szLine), "#%-5d | %-32s | %-12s | %6i/%-3i/%-3i | %-6.4f | %-4i | %-2i\n",
                       g_pEngine->GetPlayerUserId(pEdict), ClientCvar(pEdict, "name"), ShortSteamId(NetworkId(pEdict)),
                       effective.iRate, effective.iCmdRate, effective.iUpdateRate, (double)flLerp, iPredict, iLagComp);
            ConsoleToPlayer(pPlayer, szLine);
        });
}

// Greets a joining player while the plugin is active. Outside war mode the issue warning is
// limited to a modified server, a state IsCritical() counts, so ShowConnectWarning() has something
// to show. The console banner follows in either mode.
void ShowConnectBanner(edict_t *pPlayer)
{
    if (!g_QXPlugin.m_State.bActive || !IsConnectedHuman(pPlayer))
        return;

    if (IsWarMode())
    {
        // With an auth host configured, the auth host announces the player with its answer.
        if (g_QXPlugin.m_AuthHosts.CurrentHost())
        {
            g_QXPlugin.m_AuthHosts.QueuePlayer(pPlayer);
        }
        else
        {
            char szAnnounce[1024];
            V_snprintf(szAnnounce, sizeof(szAnnounce), "\x03Qorvex %s [\x04 %s - %s \x03]\n", QX_VERSION,
                       ClientCvar(pPlayer, "name"), ShortSteamId(NetworkId(pPlayer)));
            ChatToAll(szAnnounce);
        }
        ShowConnectWarning(pPlayer);
    }
    else if (g_iQXStatus == QX_STATUS_SERVER_MODIFIED)
    {
        ShowConnectWarning(pPlayer);
    }
    ShowConsoleBanner(pPlayer);
}

// Repeats the settings in chat, one message per line, from a fixed list of names. The pure level
// is added at the end because it comes from the plugin's state, as in PrintStatus().
void DumpSettings(edict_t *pPlayer)
{
    if (!pPlayer)
        return;
    static const char *const s_DumpedCvars[] = {
        "qx_allowcashcalling", "qx_antiflash",  "qx_antismoke",   "qx_antispeedhack",
        "qx_checkviewangles",  "qx_crouchfix",  "qx_deadvoice",   "qx_force_dx",
        "qx_illegaldefusefix", "qx_startmoney", "qx_fadetoblack", "qx_status",
    };
    ChatToPlayer(pPlayer, "Qorvex settings:\n");
    char szLine[128];
    for (const char *pszName : s_DumpedCvars)
    {
        V_snprintf(szLine, sizeof(szLine), "%s \"%s\"\n", pszName, FindCvarText(pszName));
        ChatToPlayer(pPlayer, szLine);
    }
    V_snprintf(szLine, sizeof(szLine), "sv_pure \"%i\"\n", g_QXPlugin.m_State.iPureLevel);
    ChatToPlayer(pPlayer, szLine);
}
