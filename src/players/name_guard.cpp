/*
 * Judges player names, limits how often they change, and handles two connection chores: waiting
 * for a Steam ID and running the ignorerad command for clients that ask for it. NameCheck refuses
 * a name for its characters or, when enabled, for its likeness to another player's, which
 * FindSimilarName tests on stripped names. OnNameChanged runs that check and then counts the
 * change in the player's record, against a total or a sliding window depending on
 * qx_namechangeperiod. It and AuthenticationStep remove players through the ban queue.
 */
#include "players/name_guard.h"

#include <string.h>

#include "core/interfaces.h"
#include "core/status.h"
#include "core/switches.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/server_state.h"
#include "game/server/iplayerinfo.h"
#include "logs/ban_queue.h"
#include "logs/log_file.h"
#include "logs/server_log.h"
#include "players/player_registry.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// Names are at most 32 bytes in the engine; a connecting client's may be longer, and a longer
// stripped name simply compares on its first bytes.
const size_t QX_STRIPPED_NAME = 128;

float CurTime()
{
    return gpGlobals ? gpGlobals->curtime : 0.0f;
}

const char *ClientName(edict_t *pPlayer)
{
    return g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pPlayer), "name");
}

// Ids the engine hands out before, or instead of, a confirmed Steam account.
bool IsUnvalidatedId(const char *pszId)
{
    // A null ID counts as unconfirmed, so AuthenticationStep goes on waiting. STEAM_ID_LAN is
    // refused here too, but with sv_lan on this test is skipped.
    return !pszId || strcmp(pszId, "STEAM_ID_PENDING") == 0 || strcmp(pszId, "UNKNOWN") == 0 ||
           strcmp(pszId, "STEAM_ID_LAN") == 0;
}
} // namespace

ConVar qx_maxnamechanges("qx_maxnamechanges", "3", 0,
                         "Total number of name changes a player is allowed to make in the time qx_namechangeperiod "
                         "before being kicked (0=unlimited)",
                         true, 0.0f, true, 10.0f);
ConVar qx_namechangeperiod("qx_namechangeperiod", "300", 0,
                           "Number of seconds between tracked name changes (0=unlimited)", true, 0.0f, false, 0.0f,
                           QXPlayerRegistry::OnNameChangePeriodChanged);
ConVar qx_kicknamethieves("qx_kicknamethieves", "0", 0, "Kick players who have a name similar to existing players",
                          true, 0.0f, true, 1.0f);

bool IsIllegalName(const char *pszName)
{
    if (!pszName)
        return false;
    if (!pszName[0] || pszName[0] == '&')
        return true;
    // The bytes are read as unsigned so that those of UTF-8 letters, 0x80 and up, do not turn
    // negative and fall below 0x20.
    for (const unsigned char *p = (const unsigned char *)pszName; *p; p++)
    {
        if (*p < 0x20 || *p == '%')
            return true;
    }
    return false;
}

bool NameCheck(edict_t *pPlayer, const char *pszName, char *pszReason, size_t uSize)
{
    const char *pszRefusal = nullptr;
    const char *pszSimilar = nullptr;
    // The empty name is taken first to get its own message; IsIllegalName would refuse it as well.
    // A null name falls through these tests and is accepted.
    if (pszName && !pszName[0])
        pszRefusal = "Qorvex - Name Exploit";
    else if (IsIllegalName(pszName))
        pszRefusal = "Qorvex - Illegal character in player name";
    else if (pszName && qx_kicknamethieves.GetInt() != 0)
        pszSimilar = FindSimilarName(pPlayer, pszName);

    if (!pszRefusal && !pszSimilar)
        return true;
    QXLogProperty props[] = {{"name", pszName ? pszName : ""}, {"imitates", pszSimilar}};
    QXServerLogPlayer(pPlayer, pszRefusal ? "illegal_name" : "name_imitation", props, pszRefusal ? 1 : 2);
    if (pszReason && uSize > 0)
    {
        if (pszRefusal)
            V_strncpy(pszReason, pszRefusal, (int)uSize);
        else
            V_snprintf(pszReason, (int)uSize, "Qorvex - Your name is too similar to another players \"%s\"",
                       pszSimilar);
    }
    return false;
}

void StripName(const char *pszName, char *pszOut, size_t uSize)
{
    if (uSize == 0)
        return;
    size_t uOut = 0;
    const unsigned char *p = (const unsigned char *)pszName;
    while (*p && uOut + 1 < uSize)
    {
        if (*p == ' ')
        {
            p++;
            continue;
        }
        // No-break space and soft hyphen look like nothing or a blank in the scoreboard.
        if (p[0] == 0xC2 && (p[1] == 0xA0 || p[1] == 0xAD))
        {
            // Both are two-byte UTF-8 sequences beginning with 0xC2. Looking at p[1] stays inside
            // the string, since p[0] is not the terminator.
            p += 2;
            continue;
        }
        pszOut[uOut++] = (char)*p++;
    }
    pszOut[uOut] = '\0';
}

// Compares bytes at equal positions and adds the length difference. With pszA longer than 5 one
// difference is tolerated: "Player" and "Player1" give 1 < 2 and are similar, "Player" and
// "Plbyer1" give 2 and are not. A shorter pszA must match exactly, so "Bob" and "Bob1" are not
// similar.
bool AreNamesSimilar(const char *pszA, const char *pszB)
{
    int iLenA = (int)strlen(pszA);
    int iLenB = (int)strlen(pszB);
    int iLenDiff = iLenA > iLenB ? iLenA - iLenB : iLenB - iLenA;
    if (iLenDiff > 1)
        return false;
    int iAllowed = iLenA > 5 ? 2 : 1;
    int iShorter = iLenA < iLenB ? iLenA : iLenB;
    int iDiffs = 0;
    for (int i = 0; i < iShorter; i++)
    {
        if (pszA[i] != pszB[i] && ++iDiffs >= iAllowed)
            return false;
    }
    return iLenDiff + iDiffs < iAllowed;
}

const char *FindSimilarName(edict_t *pPlayer, const char *pszName)
{
    if (!pszName || !g_pEngine || !gpGlobals || !g_pPlayerInfoManager)
        return nullptr;
    char szMine[QX_STRIPPED_NAME];
    char szOther[QX_STRIPPED_NAME];
    StripName(pszName, szMine, sizeof(szMine));
    for (int i = 1; i <= gpGlobals->maxClients; i++)
    {
        edict_t *pOther = g_pEngine->PEntityOfEntIndex(i);
        if (pOther == pPlayer || !IsConnectedHuman(pOther))
            continue;
        IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pOther);
        const char *pszOther = pInfo ? pInfo->GetName() : nullptr;
        if (!pszOther)
            continue;
        StripName(pszOther, szOther, sizeof(szOther));
        // The other name goes back unstripped, as NameCheck shows it to the player. The string is
        // not a copy, so the caller must not free it.
        if (AreNamesSimilar(szMine, szOther))
            return pszOther;
    }
    return nullptr;
}

void OnNameChanged(QXBanQueue &banQueue, edict_t *pPlayer, QXPlayerRecord *pRecord)
{
    if (!IsConnectedHuman(pPlayer))
        return;
    const char *pszName = ClientName(pPlayer);
    if (!pszName)
        return;

    char szReason[128];
    if (!NameCheck(pPlayer, pszName, szReason, sizeof(szReason)))
        banQueue.Kick(pPlayer, szReason);

    if (!pRecord)
        return;
    pRecord->iNameChanges++;

    int iMax = qx_maxnamechanges.GetInt();
    if (iMax <= 0)
        return;
    float flPeriod = qx_namechangeperiod.GetFloat();
    if (flPeriod <= 0.0f)
    {
        if (pRecord->iNameChanges > iMax)
            banQueue.Kick(pPlayer, "Qorvex - Too many name changes");
        return;
    }
    float flNow = CurTime();
    // Old times are dropped before the new one is added. With a limit of 3 and a period of 300,
    // changes at 10, 100, 200 and 305 all lie after 5, so the fourth kicks; at 320 instead, the
    // one at 10 is gone and three remain.
    pRecord->DropNameChangesBefore(flNow - flPeriod);
    pRecord->AddNameChange(flNow);
    if (pRecord->iNameChangeTimes > iMax)
        banQueue.Kick(pPlayer, "Qorvex - Too many name changes");
}

// Returns true while the entry has to be looked at again and false when it is finished, whether
// the player left, was accepted or was kicked.
bool AuthenticationStep(QXBanQueue &banQueue, const QXPendingAuth &entry)
{
    edict_t *pPlayer = entry.pPlayer;
    if (!IsConnectedHuman(pPlayer))
        return false;

    if (CurTime() <= entry.flDeadline)
    {
        bool bLan = g_ServerCvars.sv_lan && g_ServerCvars.sv_lan->GetInt() != 0;
        if (!bLan && IsUnvalidatedId(g_pEngine->GetPlayerNetworkIDString(pPlayer)))
            return true;
        ShowConnectBanner(pPlayer);
        return false;
    }

    const char *pszName = ClientName(pPlayer);
    char szText[1024];
    V_snprintf(szText, sizeof(szText), "\x03Qorvex:\x04 Removing [ %s ] No STEAM Auth\n", pszName ? pszName : "");
    ChatToAll(szText);
    // The text holds a player's name, so it is passed as an argument and not as the format.
    LogMessage(false, "%s", szText);
    QXServerLogPlayer(pPlayer, "auth_timeout", nullptr, 0);
    banQueue.Kick(pPlayer, "Qorvex - STEAM Auth Timeout, Restart Steam");
    return false;
}

void ApplyIgnorerad(const QXServerState &state, edict_t *pPlayer, QXPlayerRecord *pRecord)
{
    if (!state.bActive || IsWarMode())
        return;
    if (!pRecord || pRecord->bIgnoreradDone)
        return;
    const char *pszWant = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pPlayer), "qx_wantignorerad");
    if (!pszWant || V_atoi(pszWant) <= 0)
        return;
    g_pEngine->ClientCommand(pPlayer, "ignorerad");
    ConsoleToPlayer(pPlayer, "[Qorvex] Executed \"ignorerad\" as you have \"qx_wantignorerad\" enabled\n");
    // Marked only after the command was sent, so a player who enables the setting later still gets
    // it once, at a later call.
    pRecord->bIgnoreradDone = true;
}

// pRecords must hold QX_MAX_PLAYERS entries. With no period the stored times have no use, because
// OnNameChanged then goes by iNameChanges, which is left alone here.
void PruneNameChanges(QXPlayerRecord *pRecords)
{
    float flPeriod = qx_namechangeperiod.GetFloat();
    for (int i = 0; i < QX_MAX_PLAYERS; i++)
    {
        if (flPeriod <= 0.0f)
            pRecords[i].iNameChangeTimes = 0;
        else
            pRecords[i].DropNameChangesBefore(CurTime() - flPeriod);
    }
}
