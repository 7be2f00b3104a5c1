/*
 * Lists a team's money in chat, for one caller or for the players who want it at round start.
 * TeamCash checks the caller and the current settings, gathers his team into a local array, sorts
 * it and prints it to him. RoundStartCashCalls picks the recipients and then runs TeamCash for
 * each, so the same checks apply on both paths. qx_allowcashcalling decides which path is open: 0
 * closes both, 1 allows requests and 2 adds the automatic calls.
 */
#include "match/team_cash.h"

#include <stdlib.h>
#include <string.h>

#include "core/interfaces.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "game/server/iplayerinfo.h"
#include "logs/log_file.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// The instance qx_allowcashcalling's callback reaches: the first one built, the plugin's.
QXTeamCash *s_pOwner = nullptr;
const FnChangeCallback_t AllowCashCallingChanged = QXForwardChange<QXTeamCash, s_pOwner, &QXTeamCash::OnAllowChanged>;

// Slots of a 64-player server at most.
const int MAX_CASH_ENTRIES = 64;

// Strict order: two entries equal in cash and weapon are not before each other, which is what
// keeps the sort stable. $3000 without a primary goes before $800 with one; the weapon only
// decides between equal amounts.
bool CashBefore(const QXCashEntry &a, const QXCashEntry &b)
{
    if (a.iCash != b.iCash)
        return a.iCash > b.iCash;
    return a.bHasPrimary && !b.bHasPrimary;
}

// Slot 0 is the one looked at for a primary weapon. An edict that yields no combat character
// counts as having none.
bool HasPrimaryWeapon(edict_t *pEdict)
{
    CBaseEntity *pCombat = MyCombatCharacterPointer(EntityOfEdict(pEdict));
    return pCombat && Weapon_GetSlot(pCombat, 0) != nullptr;
}

int TeamSize(int iTeam)
{
    int iCount = 0;
    QXForEachConnectedHuman(
        [&](edict_t *pEdict)
        {
            IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
            if (pInfo && pInfo->GetTeamIndex() == iTeam)
                iCount++;
        });
    return iCount;
}

// Both limits are included: teams of 2 to 6 qualify, while 1 and 7 do not.
bool AutoCallTeam(int iSize)
{
    return iSize >= QX_TEAMCASH_MIN_AUTO_TEAM && iSize <= QX_TEAMCASH_MAX_TEAM;
}
} // namespace

ConVar qx_allowcashcalling(
    "qx_allowcashcalling", "1", 0,
    "Enable/Disable ability to display team cash situation (0=Disable/1=Enable/2=Allow Automatic "
    "Calling)",
    true, 0.0f, true, 2.0f, AllowCashCallingChanged);

QXTeamCash::QXTeamCash(const QXServerState &state, QXOffsets &offsets)
    : m_State(state), m_Offsets(offsets), m_Claim(s_pOwner, this)
{
}

void QXTeamCash::OnAllowChanged(IConVar *pVar, const char *pszOldValue)
{
    // Nothing is logged or announced while the plugin is inactive or when the new text equals the
    // old, though the variable itself has changed its value by then.
    if (!m_State.bActive || !QXTextChanged(pVar, pszOldValue))
        return;
    LogMessage(false, "qx_allowcashcalling changed now \"%s\"\n", CvarText(&qx_allowcashcalling));
    switch (qx_allowcashcalling.GetInt())
    {
    case 1:
        ChatToAll("\x03Qorvex:\x04 Team cash calling enabled\n");
        break;
    case 2:
        ChatToAll("\x03Qorvex:\x04 Team cash calling enabled (Auto Allowed)\n");
        break;
    default:
        ChatToAll("\x03Qorvex:\x04 Team cash calling disabled\n");
        break;
    }
}

void QXSortCashEntries(QXCashEntry *pEntries, int iCount)
{
    // A team is a handful of players: insertion sort, stable and allocation free.
    for (int i = 1; i < iCount; i++)
    {
        // The entry is held in a copy because the shifting overwrites its place. With cash 800,
        // 3000 and 800 plus a primary, the second pass gives 3000, 800 and the third moves the
        // armed 800 between them. Counts of 0 and 1 skip the loop.
        QXCashEntry entry = pEntries[i];
        int j = i;
        while (j > 0 && CashBefore(entry, pEntries[j - 1]))
        {
            pEntries[j] = pEntries[j - 1];
            j--;
        }
        pEntries[j] = entry;
    }
}

void QXTeamCash::TeamCash(edict_t *pPlayer)
{
    // Conditions that leave no proper caller end silently, here and down to the team test; from
    // the variable check on, each refusal tells him why in his console. pInfo must be known valid
    // before the later tests read it.
    if (!m_State.bActive || !pPlayer || !g_pEngine || !gpGlobals)
        return;
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pPlayer);
    if (!pInfo || !pInfo->IsPlayer())
        return;
    int iTeam = pInfo->GetTeamIndex();
    if (iTeam != 2 && iTeam != 3)
        return;
    if (qx_allowcashcalling.GetInt() == 0)
    {
        ConsoleToPlayer(pPlayer, "[Qorvex] This command is currently disabled\n");
        return;
    }
    if (!IsWarMode())
    {
        ConsoleToPlayer(pPlayer, "[Qorvex] This command may only be used when qx_warmode is enabled\n");
        return;
    }
    // Only living players are tied to freeze time. The dead and observers on a team may ask at any
    // point of the round.
    if (!m_State.bFreezeTime && !pInfo->IsObserver() && !pInfo->IsDead())
    {
        ConsoleToPlayer(pPlayer, "[Qorvex] This command is only available during freeze-time\n");
        return;
    }
    // A team of exactly 6 still gets the list; 7 is refused before anything is collected.
    if (TeamSize(iTeam) > QX_TEAMCASH_MAX_TEAM)
    {
        ConsoleToPlayer(pPlayer, "[Qorvex] This command is not available with more than 6 players on your team\n");
        return;
    }

    QXCashEntry entries[MAX_CASH_ENTRIES];
    int iCount = 0;
    QXForEachConnectedHuman(
        [&](edict_t *pEdict)
        {
            // Guards the fixed array should the loop visit more players than it holds; the rest
            // would be left out.
            if (iCount >= MAX_CASH_ENTRIES)
                return;
            IPlayerInfo *pMate = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
            if (!pMate || pMate->GetTeamIndex() != iTeam)
                return;
            entries[iCount].pEdict = pEdict;
            // pEdict, cash and weapon are read once, before sorting, so the comparisons work on
            // values that cannot change under them.
            entries[iCount].iCash = m_Offsets.GetAccount(pEdict);
            entries[iCount].bHasPrimary = HasPrimaryWeapon(pEdict);
            iCount++;
        });
    QXSortCashEntries(entries, iCount);

    ChatToPlayer(pPlayer, " \n");
    ChatToPlayer(pPlayer, "\x03[Qorvex] Team Cash:\n");
    char szLine[128];
    for (int i = 0; i < iCount; i++)
    {
        // A trailing plus marks a primary weapon: 4750 with a rifle in slot 0 prints as $4750+,
        // without one as $4750.
        V_snprintf(szLine, sizeof(szLine), "\x04%s:\x03 $%i%s\n", QXPlayerName(entries[i].pEdict), entries[i].iCash,
                   entries[i].bHasPrimary ? "+" : "");
        ChatToPlayer(pPlayer, szLine);
    }
}

void QXTeamCash::RoundStartCashCalls()
{
    // Freeze time must already be on when this is called: the recipients are alive, and TeamCash
    // would refuse them outside it.
    if (qx_allowcashcalling.GetInt() != 2 || !IsWarMode() || !m_State.bFreezeTime || !g_pEngine || !gpGlobals)
        return;
    // Team sizes are taken once, and each team qualifies by itself: with 5 players against 1, the
    // five can get their lists and the single player does not.
    bool bFirst = AutoCallTeam(TeamSize(2));
    bool bSecond = AutoCallTeam(TeamSize(3));
    if (!bFirst && !bSecond)
        return;
    const int iMax = QXMaxClients();
    // Walks the slots by number, starting at 1, because the client's setting below is queried by
    // slot index and not by edict.
    for (int i = 1; i <= iMax; i++)
    {
        edict_t *pEdict = QXPlayerEdict(i);
        if (!pEdict || !IsConnectedHuman(pEdict))
            continue;
        IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
        if (!pInfo || pInfo->IsObserver() || pInfo->IsDead())
            continue;
        int iTeam = pInfo->GetTeamIndex();
        if (!((iTeam == 2 && bFirst) || (iTeam == 3 && bSecond)))
            continue;
        const char *pszWant = g_pEngine->GetClientConVarValue(i, "qx_wantautocashcalling");
        if (!pszWant)
            return;
        // The setting arrives as text; atoi turns an empty or non-numeric value into 0, which
        // counts as not wanting the call.
        if (atoi(pszWant) > 0)
            TeamCash(pEdict);
    }
}
