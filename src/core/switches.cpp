/*
 * Defines the plugin's own console variables and turns changes to them, and to sv_cheats and
 * sv_lan, into actions on g_QXPlugin. ActivityChanged flips the plugin's state through SetActive;
 * the war mode, DirectX, cheats and LAN callbacks return early while that state is inactive. The
 * version and status variables run the other way: their guards write the wanted text back over a
 * change by hand. The real status code lives in g_iQXStatus and qx_status only mirrors it, so the
 * two setters store the code before touching the variable. PrepareServerCvars goes through
 * g_pCVar, which must be set before it runs.
 */
#include "core/switches.h"

#include <string.h>

#include "core/interfaces.h"
#include "core/plugin.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "icvar.h"
#include "logs/log_file.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// Declared ahead because the variables below name these functions as callbacks, while the function
// bodies read those same variables.
void VersionGuard(IConVar *pVar, const char *pszOldValue, float flOldValue);
void StatusGuard(IConVar *pVar, const char *pszOldValue, float flOldValue);
void ActivityChanged(IConVar *pVar, const char *pszOldValue, float flOldValue);
void WarModeChanged(IConVar *pVar, const char *pszOldValue, float flOldValue);
void ForceDXChanged(IConVar *pVar, const char *pszOldValue, float flOldValue);
} // namespace

ConVar qx_version("qx_version", QX_VERSION, FCVAR_NOTIFY | FCVAR_CHEAT, "Qorvex Plugin Version", VersionGuard);
ConVar qx_active("qx_active", "1", 0, "Qorvex Global On/Off - 1=On / 0=Off", true, 0.0f, true, 1.0f, ActivityChanged);
ConVar qx_status("qx_status", "1", FCVAR_NOTIFY | FCVAR_CHEAT, "Qorvex Status (0=Off / 1=On / >1=Status ID)", true,
                 0.0f, false, 0.0f, StatusGuard);
ConVar qx_warmode("qx_warmode", "0", 0, "Enable/Disable Qorvex War Mode Configuration", true, 0.0f, true, 1.0f,
                  WarModeChanged);
ConVar qx_force_dx("qx_force_dx", "0", 0,
                   "In Warmode - forces clients to play using a particular DirectX level (0=Any / 1=DX9 / 2=DX8)", true,
                   0.0f, true, 2.0f, ForceDXChanged);

// Keeps the code even while the plugin is inactive, when StatusGuard holds the visible variable at
// 0. It is initialized with a constant, so it has its value before any constructor in the program
// runs.
int g_iQXStatus = QX_STATUS_OK;

namespace
{
void VersionGuard(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    // SetValue calls this callback again. The nested call finds the texts equal and stops, so
    // without the comparison the guard would recurse without end.
    if (strcmp(CvarText(&qx_version), QX_VERSION) != 0)
        qx_version.SetValue(QX_VERSION);
}

// The text is what server browsers and rcon show, so it is compared whole: "1.5" reads as the
// integer 1 yet is still a change by hand.
void StatusGuard(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    char szWant[16];
    // With the plugin active and code 3 stored, a hand-typed "1" is put back to "3"; with the
    // plugin inactive, anything but "0" becomes "0". The 16 bytes hold any 32-bit int with its
    // sign and NUL.
    V_snprintf(szWant, sizeof(szWant), "%d", g_QXPlugin.m_State.bActive ? g_iQXStatus : (int)QX_STATUS_OFF);
    if (strcmp(CvarText(&qx_status), szWant) != 0)
        qx_status.SetValue(szWant);
}
} // namespace

namespace
{
// Compares text and not numbers, so going from "1" to "1.0" counts as a change although the
// integer stays 1. A null old value is treated as empty text, since strcmp must not be given null.
bool TextChanged(const ConVar &var, const char *pszOldValue)
{
    return strcmp(CvarText(&var), pszOldValue ? pszOldValue : "") != 0;
}

void ActivityChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    // The new value is held against the plugin's state instead of the old text, so "1" to "1.0"
    // does nothing. A fraction is cut to an integer: "0.5" lies within the bounds, reads as 0 and
    // switches the plugin off.
    bool bOn = qx_active.GetInt() != 0;
    if (bOn == g_QXPlugin.m_State.bActive)
        return;
    LogMessage(false, "qx_active changed now \"%s\"\n", CvarText(&qx_active));
    g_QXPlugin.SetActive(bOn);
}

void WarModeChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    // While the plugin is inactive the new value simply stays in the variable: nobody is removed,
    // and neither the tag nor the lock is touched here.
    if (!g_QXPlugin.m_State.bActive || !TextChanged(qx_warmode, pszOldValue))
        return;
    // The chat line goes out before the removal, while there are still players connected to read
    // it.
    ChatToAll("\x03Qorvex:\x04 War Mode changed, Removing all players\n");
    LogMessage(false, "Qorvex: qx_warmode changed, Removing all players\n");
    g_QXPlugin.RemoveAllPlayers("qx_warmode changed, retry your connection to the server", true);
    // The variable already holds its new value when the callback runs, so IsWarMode answers for
    // the mode being entered. Leaving war mode also ends a ready-up, which entering it does not
    // need.
    if (IsWarMode())
        g_QXPlugin.m_ServerTags.AddServerTag("qx_warmode");
    else
    {
        g_QXPlugin.m_ReadyUp.EndReadyUp(false);
        g_QXPlugin.m_ServerTags.RemoveServerTag("qx_warmode");
    }
    g_QXPlugin.m_CvarLock.Refresh();
}

void ForceDXChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (!g_QXPlugin.m_State.bActive || !IsWarMode() || !TextChanged(qx_force_dx, pszOldValue))
        return;
    // Only announces the level. The variable is bounded to 0 to 2 and read as an integer, so the
    // default case stands for 0, including fractions such as "0.5".
    switch (qx_force_dx.GetInt())
    {
    case 1:
        ChatToAll("\x03Qorvex:\x04 DirectX 9 Force Enabled\n");
        break;
    case 2:
        ChatToAll("\x03Qorvex:\x04 DirectX 8 Force Enabled\n");
        break;
    default:
        ChatToAll("\x03Qorvex:\x04 DirectX Force Disabled\n");
        break;
    }
}

void CheatsChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    ConVar *pCheats = g_ServerCvars.sv_cheats;
    // Only a change that ends at 0 goes on; switching cheats on returns here without a message or
    // a removal. The pointer is tested before TextChanged because that takes a reference.
    if (!g_QXPlugin.m_State.bActive || !pCheats || !TextChanged(*pCheats, pszOldValue) || pCheats->GetInt() != 0)
        return;
    ChatToAll("\x03Qorvex:\x04 sv_cheats changed - now Disabled, Removing all players\n");
    LogMessage(false, "Qorvex: sv_cheats 1->0, Removing all players\n");
    g_QXPlugin.RemoveAllPlayers("sv_cheats is now disabled, retry your connection to the server", true);
    // ServerCommand appends to the server's command buffer, so this runs after the callback has
    // returned. The newline ends the command and keeps it from merging with whatever is buffered
    // next.
    g_pEngine->ServerCommand("sv_showimpacts 0\n");
}

void LanChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    ConVar *pLan = g_ServerCvars.sv_lan;
    if (!g_QXPlugin.m_State.bActive || !pLan || !TextChanged(*pLan, pszOldValue))
        return;
    g_QXPlugin.m_CvarLock.Refresh();
}

// Variables of other games that would otherwise be announced to and replicated on clients.
const char *const s_ForeignCvars[] = {
    "coop",
    "deathmatch",
    "mp_teamlist",
    "mp_allowNPCs",
    "r_AirboatViewDampenDamp",
    "r_AirboatViewDampenFreq",
    "r_AirboatViewZHeight",
    "r_JeepViewDampenDamp",
    "r_JeepViewDampenFreq",
    "r_JeepViewZHeight",
    "r_VehicleViewDampen",
    "tf_arena_max_streak",
    "tf_arena_preround_time",
    "tf_arena_round_time",
    "tf_arena_usequeue",
};

// Variables whose every change players should see announced.
const char *const s_NotifyCvars[] = {
    "tv_delay",   "host_framerate", "mp_buytime",    "mp_forcecamera",   "mp_startmoney",    "sv_minrate",
    "sv_maxrate", "sv_mincmdrate",  "sv_maxcmdrate", "sv_minupdaterate", "sv_maxupdaterate",
};
} // namespace

void PrepareServerCvars()
{
    // A watch that cannot be added is logged and the setup carries on, so the second watch and the
    // flag changes do not depend on the first.
    if (!g_QXPlugin.m_ChangeDispatcher.AddCallback(g_ServerCvars.sv_cheats, CheatsChanged))
        LogMessage(true, "[Qorvex] Out of memory watching \"sv_cheats\", its changes go unnoticed\n");
    if (!g_QXPlugin.m_ChangeDispatcher.AddCallback(g_ServerCvars.sv_lan, LanChanged))
        LogMessage(true, "[Qorvex] Out of memory watching \"sv_lan\", its changes go unnoticed\n");

    for (const char *pszName : s_ForeignCvars)
    {
        // FindVar returns null for a name that is not registered, so both lists may hold variables
        // that the running game does not have.
        if (ConVar *pVar = g_pCVar->FindVar(pszName))
            pVar->RemoveFlags(FCVAR_SPONLY | FCVAR_NOTIFY | FCVAR_REPLICATED);
    }
    for (const char *pszName : s_NotifyCvars)
    {
        if (ConVar *pVar = g_pCVar->FindVar(pszName))
            pVar->AddFlags(FCVAR_NOTIFY);
    }
}

// Undoes the two watches only; the flags changed by PrepareServerCvars stay as they are. Each
// removal has to name the same variable and function as its AddCallback, so a watch added there
// needs its counterpart here.
void ReleaseServerCvarWatches()
{
    g_QXPlugin.m_ChangeDispatcher.RemoveCallback(g_ServerCvars.sv_cheats, CheatsChanged);
    g_QXPlugin.m_ChangeDispatcher.RemoveCallback(g_ServerCvars.sv_lan, LanChanged);
}

bool IsWarMode()
{
    return qx_warmode.GetInt() != 0;
}

const char *CvarText(const ConVar *pVar)
{
    // Null and missing text both become "", so callers can hand the result straight to strcmp or a
    // %s format.
    if (!pVar)
        return "";
    // Such a variable holds only a number and has no printable string, so a fixed text stands in
    // for it.
    if (pVar->IsFlagSet(FCVAR_NEVER_AS_STRING))
        return "FCVAR_NEVER_AS_STRING";
    const char *pszText = pVar->GetString();
    return pszText ? pszText : "";
}

void SetStatus(QXStatusCode eCode)
{
    // With code 4 stored, a request for 1 or 7 is dropped below, while 0, 2 or 3 still gets
    // through. With 3 stored, 4 gets through, so a download can move on to finished.
    if (eCode == g_iQXStatus)
        return;
    // A download in progress or finished is worth more than these codes.
    if ((g_iQXStatus == QX_STATUS_DOWNLOADING || g_iQXStatus == QX_STATUS_DOWNLOADED) &&
        (eCode == QX_STATUS_OK || eCode == QX_STATUS_UNUSED_5 || eCode == QX_STATUS_CONSISTENCY_FAILED ||
         eCode == QX_STATUS_NO_CONTACT || eCode == QX_STATUS_SERVER_MODIFIED))
        return;
    // Must come before SetValue, whose callback StatusGuard compares the variable with
    // g_iQXStatus: in the other order the guard would put the old code back. While inactive only
    // the code is stored, because the guard would turn the variable back to 0 anyway.
    g_iQXStatus = eCode;
    if (g_QXPlugin.m_State.bActive)
        qx_status.SetValue(eCode);
}

// Differs from SetStatus only in leaving out the download check: going from 3 to 7 is dropped
// there and stored here. Code that is not ending a download should use SetStatus, or it would hide
// a pending one.
void SetStatusAfterDownload(QXStatusCode eCode)
{
    if (eCode == g_iQXStatus)
        return;
    g_iQXStatus = eCode;
    if (g_QXPlugin.m_State.bActive)
        qx_status.SetValue(eCode);
}

const char *GetStatusText(int iCode)
{
    // Codes 0 and 5 have no case and give "Error", as does any unknown number. A new code needs
    // its own case here.
    switch (iCode)
    {
    case QX_STATUS_OK:
        return "Ok";
    case QX_STATUS_UPDATE_FOUND:
        return "An update to the current version has been found but has yet to be downloaded";
    case QX_STATUS_DOWNLOADING:
        return "Downloading update";
    case QX_STATUS_DOWNLOADED:
        return "An update to the current version has been downloaded and will be applied at server restart";
    case QX_STATUS_CONSISTENCY_FAILED:
        return "Consistency Failed! WARNING: Qorvex might have been modified";
    case QX_STATUS_NO_CONTACT:
        return "Plugin could not contact the Qorvex site";
    case QX_STATUS_SERVER_MODIFIED:
        return "Server has been modified in a manner which may affect competitive play";
    default:
        return "Error";
    }
}
