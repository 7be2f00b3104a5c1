/*
 * Follows each player slot from activation to disconnect and decides when the authentication and
 * settings rules run. Activation resets the slot's record and starts the wait for authentication,
 * a settings change queues the player for a check, and Tick works through both lists. A move to
 * team 2 or 3 runs the checks at once and sets bChecksActive, without which Tick drops a queued
 * player unchecked. Disconnect takes the player off both lists, copies the record into the recent
 * list and then clears it. The lists are packed arrays with a count, so a removal shifts the tail
 * down and entries at or past the count mean nothing.
 */
#include "players/player_registry.h"

#include <string.h>
#include <time.h>

#include "core/interfaces.h"
#include "core/switches.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_state.h"
#include "igameevents.h"
#include "logs/ban_queue.h"
#include "players/name_guard.h"
#include "players/rule_enforcement.h"
#include "tier0/dbg.h"
#include "tier0/platform.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// The registry the console reaches: the first one made (the plugin's), not one a test makes
// beside it.
QXPlayerRegistry *s_pOwner = nullptr;

void RecentDisconnectsCommand(const CCommand &args)
{
    if (s_pOwner)
        s_pOwner->PrintRecentDisconnects();
}

ConCommand qx_recentdisconnects("qx_recentdisconnects", RecentDisconnectsCommand,
                                "Displays a list of the most recent players to disconnect", 0);

const char *const QX_UNKNOWN_ADDRESS = "Unknown";

float CurTime()
{
    return gpGlobals ? gpGlobals->curtime : 0.0f;
}

// Only a Steam account names a person: rows of players never validated ("ID_PENDING",
// "UNKNOWN"), LAN players and rows whose id could not be read are told apart by address.
bool SamePlayer(const QXRecentDisconnect &newRow, const QXRecentDisconnect &oldRow)
{
    if (newRow.bSteamAccount && oldRow.bSteamAccount)
        return strcmp(newRow.szSteamId, oldRow.szSteamId) == 0;
    // Two rows without any address are no evidence of one player.
    return strcmp(newRow.szIp, QX_UNKNOWN_ADDRESS) != 0 && strcmp(newRow.szIp, oldRow.szIp) == 0;
}
} // namespace

void QXPlayerRecord::Reset()
{
    bChecksActive = false;
    iDXClass = 0;
    bIgnoreradDone = false;
    // Only a starting value: until bChecksActive is set, CheckLerp overwrites it with the player's
    // measured lerp.
    flLastLerp = 0.1f;
    iNameChanges = 0;
    iNameChangeTimes = 0;
    szConnectName[0] = '\0';
}

void QXPlayerRecord::DropNameChangesBefore(float flOldest)
{
    // The comparison is strict, so a change made exactly at flOldest stays. With times 50, 40, 12
    // and flOldest 20, the 12 goes and the loop stops at 40.
    while (iNameChangeTimes > 0 && flNameChangeTimes[iNameChangeTimes - 1] < flOldest)
        iNameChangeTimes--;
}

void QXPlayerRecord::AddNameChange(float flTime)
{
    // One place must be free for the new time. With 16 stored, 15 are kept and moved to indices 1
    // to 15, and the count ends at 16 again; with 3 stored, all 3 move and the count becomes 4.
    int iKeep = iNameChangeTimes < QX_MAX_NAME_CHANGE_TIMES ? iNameChangeTimes : QX_MAX_NAME_CHANGE_TIMES - 1;
    memmove(&flNameChangeTimes[1], &flNameChangeTimes[0], (size_t)iKeep * sizeof(float));
    flNameChangeTimes[0] = flTime;
    iNameChangeTimes = iKeep + 1;
}

// The state, ban queue and offsets are held by reference, so they must outlive the registry.
QXPlayerRegistry::QXPlayerRegistry(const QXServerState &state, QXBanQueue &banQueue, QXOffsets &offsets)
    : m_State(state), m_BanQueue(banQueue), m_Offsets(offsets), m_iPending(0), m_iChecks(0), m_iRecent(0),
      m_flNextPass(0.0f)
{
    for (QXPlayerRecord &record : m_Records)
        record.Reset();
    if (!s_pOwner)
        s_pOwner = this;
}

QXPlayerRegistry::~QXPlayerRegistry()
{
    // Destroying a registry that is not the owner leaves the console command connected. When the
    // owner goes, no other living registry takes its place; the next one constructed does.
    if (s_pOwner == this)
        s_pOwner = nullptr;
}

void QXPlayerRegistry::OnNameChangePeriodChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    const char *pszNew = CvarText(&qx_namechangeperiod);
    // Setting the same text again changes nothing. The comparison is by text, so going from "5" to
    // "5.0" still prunes.
    if (pszOldValue && strcmp(pszOldValue, pszNew) == 0)
        return;
    if (s_pOwner)
        PruneNameChanges(s_pOwner->m_Records);
}

int QXPlayerRegistry::SlotOf(edict_t *pPlayer)
{
    if (!pPlayer || !g_pEngine)
        return -1;
    // Edict 0 is the world and players start at 1, so edict 1 is slot 0 and edict 64 is slot 63.
    // The world and edicts above 64 give -1.
    int iSlot = g_pEngine->IndexOfEdict(pPlayer) - 1;
    return (iSlot >= 0 && iSlot < QX_MAX_PLAYERS) ? iSlot : -1;
}

QXPlayerRecord *QXPlayerRegistry::GetRecord(edict_t *pPlayer)
{
    return GetRecordBySlot(SlotOf(pPlayer));
}

QXPlayerRecord *QXPlayerRegistry::GetRecordBySlot(int iSlot)
{
    // Accepts the -1 from SlotOf, which lets GetRecord chain the two calls. The pointer leads into
    // m_Records, so it keeps its address while the contents are reset for the next player in the
    // slot.
    return (iSlot >= 0 && iSlot < QX_MAX_PLAYERS) ? &m_Records[iSlot] : nullptr;
}

void QXPlayerRegistry::OnLevelChange()
{
    m_iPending = 0;
    m_iChecks = 0;
    // curtime starts over with the new level. A pass time kept from the old one, say 1800.35,
    // would hold Tick back until the new clock reached it.
    m_flNextPass = 0.0f;
}

void QXPlayerRegistry::OnClientActive(edict_t *pPlayer)
{
    int iSlot = SlotOf(pPlayer);
    // The record is reset for bots too, and while the plugin is inactive; only the authentication
    // wait below needs a connected human and an active plugin.
    if (iSlot >= 0)
    {
        QXPlayerRecord &record = m_Records[iSlot];
        record.Reset();
        // The engine counts clients from 1, hence the slot plus one. A valid slot also proves that
        // g_pEngine is set, because SlotOf returns -1 without it.
        const char *pszName = g_pEngine->GetClientConVarValue(iSlot + 1, "name");
        V_strncpy(record.szConnectName, pszName ? pszName : "", sizeof(record.szConnectName));
    }

    if (!IsConnectedHuman(pPlayer) || !m_State.bActive)
        return;

    float flDeadline = CurTime() + QX_AUTH_TIMEOUT;
    // A second activation without a level change in between restarts the wait rather than
    // queueing the same player twice.
    for (int i = 0; i < m_iPending; i++)
    {
        if (m_Pending[i].pPlayer == pPlayer)
        {
            m_Pending[i].flDeadline = flDeadline;
            return;
        }
    }
    if (m_iPending >= QX_MAX_PLAYERS)
        return;
    m_Pending[m_iPending].pPlayer = pPlayer;
    m_Pending[m_iPending].flDeadline = flDeadline;
    m_iPending++;
}

void QXPlayerRegistry::OnClientSettingsChanged(edict_t *pPlayer)
{
    if (!IsConnectedHuman(pPlayer))
        return;
    bool bQueued = false;
    for (int i = 0; i < m_iChecks && !bQueued; i++)
        bQueued = m_pChecks[i] == pPlayer;
    if (!bQueued && m_iChecks < QX_MAX_PLAYERS)
        m_pChecks[m_iChecks++] = pPlayer;
    // Zero makes the next Tick run its pass at once instead of waiting out the interval. That pass
    // also steps the players waiting for authentication.
    m_flNextPass = 0.0f;
}

void QXPlayerRegistry::OnPlayerTeam(IGameEvent *event, edict_t *pPlayer)
{
    if (!event || event->GetBool("disconnect", false))
        return;
    int iTeam = event->GetInt("team", 0);
    // Only a real change to team 2 or 3 counts: 2 to 3 passes, while 3 to 3 or 0 to 1 is ignored.
    if (event->GetInt("oldteam", 0) == iTeam || (iTeam != 2 && iTeam != 3))
        return;
    if (!IsConnectedHuman(pPlayer))
        return;

    // The checks must run before the flag is set. While it is false, CheckLerp takes the current
    // lerp as its baseline, so a value changed before joining is not compared with an older one.
    RunSettingsChecks(pPlayer);
    QXPlayerRecord *pRecord = GetRecord(pPlayer);
    if (pRecord)
        pRecord->bChecksActive = true;
}

void QXPlayerRegistry::OnClientDisconnect(edict_t *pPlayer)
{
    if (!IsConnectedHuman(pPlayer))
        return;

    for (int i = 0; i < m_iPending; i++)
    {
        if (m_Pending[i].pPlayer == pPlayer)
        {
            RemovePendingAt(i);
            break;
        }
    }
    RemoveFromChecks(pPlayer);

    int iSlot = SlotOf(pPlayer);
    if (iSlot < 0)
        return;
    // Must come before Reset, which empties the connect name that the row copies.
    AddRecentDisconnect(pPlayer, m_Records[iSlot]);
    m_Records[iSlot].Reset();
}

void QXPlayerRegistry::Tick()
{
    float flNow = CurTime();
    if (flNow < m_flNextPass)
        return;
    m_flNextPass = flNow + QX_REGISTRY_PASS_INTERVAL;

    // The index advances only when an entry stays. If A is dropped from A, B, C, B moves to index
    // 0 and is looked at next.
    for (int i = 0; i < m_iPending;)
    {
        if (AuthenticationStep(m_BanQueue, m_Pending[i]))
            i++;
        else
            RemovePendingAt(i);
    }

    while (m_iChecks > 0)
    {
        edict_t *pPlayer = m_pChecks[0];
        // Taking the entry out first means every turn shortens the list, including the turns that
        // skip a player, so the loop ends.
        RemoveFromChecks(pPlayer);
        if (!IsConnectedHuman(pPlayer))
            continue;
        QXPlayerRecord *pRecord = GetRecord(pPlayer);
        if (pRecord && pRecord->bChecksActive)
            RunSettingsChecks(pPlayer);
    }
}

void QXPlayerRegistry::PrintRecentDisconnects() const
{
    if (m_iRecent == 0)
    {
        Msg("[Qorvex] No players have left your server yet...\n");
        return;
    }
    Msg("[Qorvex] The last players to disconnect from the server were:\n");
    Msg("    | %-32s | %-32s | %-12s | %-14s | %-15s\n", "Name (Connect)", "Name (Disconnect)", "Steam ID",
        "IP Address", "Time Left");
    for (int i = 0; i < m_iRecent; i++)
    {
        const QXRecentDisconnect &row = m_Recent[i];
        // Rows 1 to 9 get an extra space so that their columns line up with those from row 10 on.
        Msg("%i. %s| %-32s | %-32s | %-12s | %-14s | %-15s\n", i + 1, i < 9 ? " " : "", row.szConnectName,
            row.szDisconnectName, row.szSteamId, row.szIp, row.szTimeLeft);
    }
}

void QXPlayerRegistry::RemovePendingAt(int i)
{
    // i must be below m_iPending. With 5 entries and i = 1, three move down; for the last entry
    // the size is zero.
    memmove(&m_Pending[i], &m_Pending[i + 1], (size_t)(m_iPending - i - 1) * sizeof(QXPendingAuth));
    m_iPending--;
}

void QXPlayerRegistry::RemoveFromChecks(edict_t *pPlayer)
{
    for (int i = 0; i < m_iChecks; i++)
    {
        if (m_pChecks[i] == pPlayer)
        {
            memmove(&m_pChecks[i], &m_pChecks[i + 1], (size_t)(m_iChecks - i - 1) * sizeof(edict_t *));
            m_iChecks--;
            return;
        }
    }
}

void QXPlayerRegistry::AddRecentDisconnect(edict_t *pPlayer, const QXPlayerRecord &record)
{
    QXRecentDisconnect row;
    V_strncpy(row.szConnectName, record.szConnectName, sizeof(row.szConnectName));

    const char *pszName = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pPlayer), "name");
    V_strncpy(row.szDisconnectName, pszName ? pszName : "", sizeof(row.szDisconnectName));

    const char *pszId = g_pEngine->GetPlayerNetworkIDString(pPlayer);
    if (!pszId)
        pszId = "Unknown";
    V_strncpy(row.szSteamId, strlen(pszId) >= 7 ? pszId + 6 : pszId, sizeof(row.szSteamId));
    row.bSteamAccount = IsSteamId(pszId);

    // The fallback has to be this constant, because SamePlayer compares against it to keep rows
    // without an address apart.
    if (!GetPlayerIp(pPlayer, row.szIp, sizeof(row.szIp)))
        V_strncpy(row.szIp, QX_UNKNOWN_ADDRESS, sizeof(row.szIp));

    struct tm now;
    time_t tNow = time(NULL);
    // tm_mon counts from 0 and tm_year from 1900, so a tm_year of 124 prints as 24. The result is
    // 14 characters, which fits the 16-byte field.
    if (Plat_localtime(&tNow, &now))
        V_snprintf(row.szTimeLeft, sizeof(row.szTimeLeft), "%02i:%02i %02i-%02i-%02i", now.tm_hour, now.tm_min,
                   now.tm_mday, now.tm_mon + 1, now.tm_year % 100);
    else
        V_strncpy(row.szTimeLeft, "Unknown", sizeof(row.szTimeLeft));

    // A player who leaves again moves to the top instead of filling a second row.
    for (int i = 0; i < m_iRecent; i++)
    {
        if (SamePlayer(row, m_Recent[i]))
        {
            memmove(&m_Recent[i], &m_Recent[i + 1], (size_t)(m_iRecent - i - 1) * sizeof(QXRecentDisconnect));
            m_iRecent--;
            break;
        }
    }
    // A full list of 20 is cut to 19, which drops the oldest row and keeps the shift below inside
    // the array.
    if (m_iRecent >= QX_MAX_RECENT_DISCONNECTS)
        m_iRecent = QX_MAX_RECENT_DISCONNECTS - 1;
    memmove(&m_Recent[1], &m_Recent[0], (size_t)m_iRecent * sizeof(QXRecentDisconnect));
    m_Recent[0] = row;
    m_iRecent++;
}

void QXPlayerRegistry::RunSettingsChecks(edict_t *pPlayer)
{
    QXRuleContext ctx = {m_State, m_BanQueue};
    QXPlayerRecord *pRecord = GetRecord(pPlayer);
    CheckIllegalCharacters(ctx, pPlayer);
    CheckLerp(ctx, m_Offsets, pPlayer, pRecord);
    ApplyIgnorerad(m_State, pPlayer, pRecord);
}
