/*
 * Holds kicks and bans until a later pass carries them out as server commands. A request is
 * checked and copied into a fixed array under a serial number. ProcessQueue notes the serials
 * present, checks each player again and hands a copy of the entry to Execute, which writes the
 * logs before it runs the commands. Those commands can disconnect the player at once, which
 * re-enters the queue and shifts its entries mid-pass. After a successful removal the pass leaves
 * the entry alone: ForgetPlayer takes it out, or a later pass does on finding the player gone.
 */
#include "logs/ban_queue.h"

#include <string.h>

#include "core/interfaces.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_command.h"
#include "game/server/iplayerinfo.h"
#include "icvar.h"
#include "logs/log_file.h"
#include "logs/server_log.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// The queue qx_bancheaters' callback reaches: the first one built, the plugin's. Queues a test
// builds beside it never take the callback over.
QXBanQueue *s_pOwner = nullptr;

// Copies at most uMax characters of a possibly absent text into a buffer of uMax + 1 bytes.
void CopyCut(char *pszDest, size_t uMax, const char *pszSource)
{
    // V_strncpy counts the terminator in its size, hence the + 1. Null becomes "", so entries need
    // their bHas flags to tell absent from empty.
    V_strncpy(pszDest, pszSource ? pszSource : "", (int)uMax + 1);
}

// Commands run at once, within the frame that processes the queue.
void RunServerCommand(const char *pszLine)
{
    // ServerCommand only buffers the line; ServerExecute runs it before returning, so after this
    // call the player may already be gone.
    g_pEngine->ServerCommand(pszLine);
    g_pEngine->ServerExecute();
}

} // namespace

ConVar qx_bancheaters("qx_bancheaters", "1", 0,
                      "Whether or not Qorvex should ban confirmed cheaters (1 = Ban cheaters / 0 = Kick cheaters)",
                      true, 0.0f, true, 1.0f, QXForwardChange<QXBanQueue, s_pOwner, &QXBanQueue::OnBanCheatersChanged>);
ConVar qx_forwardbans("qx_forwardbans", "1", 0,
                      "When enabled Qorvex will forward its bans to SourceBans (if you have that plugin loaded)");

// Only announces the setting: entries already queued keep the kick or ban they were given.
void QXBanQueue::OnBanCheatersChanged(IConVar *pVar, const char *pszOldValue)
{
    if (!m_State.bActive || !QXTextChanged(pVar, pszOldValue))
        return;
    ChatToAll(qx_bancheaters.GetInt() ? "\x03Qorvex:\x04 Confirmed cheaters will be banned\n"
                                      : "\x03Qorvex:\x04 Confirmed cheaters will be kicked\n");
}

bool IsSteamId(const char *pszNetworkId)
{
    // The length check also makes the read of index 6 below valid.
    if (!pszNetworkId || strlen(pszNetworkId) <= 10)
        return false;
    // Index 6 follows "STEAM_": "STEAM_1:0:42" has '1' there and passes, "STEAM_ID_LAN" has 'I'
    // and fails.
    return strstr(pszNetworkId, "STEAM_0") != nullptr || (pszNetworkId[6] >= '1' && pszNetworkId[6] <= '9');
}

void SanitizeCommandText(char *pszText)
{
    for (char *p = pszText; *p; p++)
    {
        // One character replaces one, so the text keeps its length and can be changed in place.
        if (*p == ';' || *p == '\r' || *p == '\n')
            *p = ' ';
    }
}

// The state is held by reference and must outlive the queue. The entries start unset: only the
// first m_iCount of them mean anything.
QXBanQueue::QXBanQueue(const QXServerState &state)
    : m_State(state), m_iCount(0), m_uNextSerial(1), m_bSourceBans(false), m_Claim(s_pOwner, this)
{
}

void QXBanQueue::Kick(edict_t *pPlayer, const char *pszReason)
{
    Queue(pPlayer, pszReason, nullptr, false, false);
}

void QXBanQueue::KickWithLog(edict_t *pPlayer, const char *pszReason, const char *pszLogText)
{
    Queue(pPlayer, pszReason, pszLogText, false, false);
}

void QXBanQueue::Ban(edict_t *pPlayer, bool bForward, const char *pszReason, const char *pszLogText)
{
    Queue(pPlayer, pszReason, pszLogText, true, bForward);
}

void QXBanQueue::Queue(edict_t *pPlayer, const char *pszReason, const char *pszLogText, bool bBan, bool bForward)
{
    // The first request wins: a ban asked for while a kick is queued is dropped, and the kick
    // stands.
    if (!g_pEngine || !g_pPlayerInfoManager || !pPlayer || pPlayer->IsFree() || IsQueued(pPlayer))
        return;
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pPlayer);
    if (!pInfo || !pInfo->IsPlayer() || pInfo->IsHLTV() || !pInfo->IsConnected())
        return;
    if (m_iCount >= (int)(sizeof(m_Entries) / sizeof(m_Entries[0])))
        return;

    QXBanEntry &entry = m_Entries[m_iCount++];
    entry.pPlayer = pPlayer;
    entry.bHasReason = pszReason != nullptr;
    CopyCut(entry.szReason, sizeof(entry.szReason) - 1, pszReason);
    entry.bHasLogText = pszLogText != nullptr;
    CopyCut(entry.szLogText, sizeof(entry.szLogText) - 1, pszLogText);
    entry.bBan = bBan;
    entry.bForward = bForward;
    // Clear does not restart this counter, so a serial noted before a clear does not match an
    // entry queued after it.
    entry.uSerial = m_uNextSerial++;
}

bool QXBanQueue::IsQueued(edict_t *pPlayer) const
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (m_Entries[i].pPlayer == pPlayer)
            return true;
    }
    return false;
}

void QXBanQueue::RemoveAt(int iIndex)
{
    // Shifting down, rather than moving the last entry into the gap, keeps the entries in the
    // order they were queued.
    for (int i = iIndex; i + 1 < m_iCount; i++)
        m_Entries[i] = m_Entries[i + 1];
    m_iCount--;
}

int QXBanQueue::FindSerial(unsigned int uSerial) const
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (m_Entries[i].uSerial == uSerial)
            return i;
    }
    return -1;
}

// An edict is reused by later players, so an entry left behind could strike whoever takes the slot
// next.
void QXBanQueue::ForgetPlayer(edict_t *pPlayer)
{
    for (int i = 0; i < m_iCount;)
    {
        // After a removal the next entry sits at the same index, so i must not advance.
        if (m_Entries[i].pPlayer == pPlayer)
            RemoveAt(i);
        else
            i++;
    }
}

void QXBanQueue::DetectSourceBans()
{
    // Once found, SourceBans stays detected for the life of the queue; Clear does not reset it.
    if (!m_bSourceBans && g_pCVar && g_pCVar->FindVar("sb_version"))
        m_bSourceBans = true;
}

void QXBanQueue::ProcessQueue()
{
    if (!g_pEngine || m_iCount == 0)
        return;

    // A kick disconnects the player inside ServerExecute, and that disconnect removes entries
    // from this queue; walk the entries present now by their serials, not by position.
    unsigned int uSerials[sizeof(m_Entries) / sizeof(m_Entries[0])];
    // With serials 5, 6, 7 queued, kicking 5 moves 6 to index 0; stepping to index 1 would skip
    // it. Entries added during the pass wait for the next one.
    int iVisits = m_iCount;
    for (int i = 0; i < iVisits; i++)
        uSerials[i] = m_Entries[i].uSerial;

    for (int v = 0; v < iVisits; v++)
    {
        int iIndex = FindSerial(uSerials[v]);
        if (iIndex < 0)
            continue;
        // A copy, because a removal during Execute shifts the array and would put another player's
        // entry under a reference.
        const QXBanEntry entry = m_Entries[iIndex];

        // The player may have left since the request was queued; the entry is then dropped without
        // a command.
        if (!IsConnectedHuman(entry.pPlayer))
        {
            RemoveAt(iIndex);
            continue;
        }
        int iUserId = g_pEngine->GetPlayerUserId(entry.pPlayer);
        if (iUserId < 0)
        {
            RemoveAt(iIndex);
            continue;
        }
        if (!Execute(entry, iUserId))
        {
            // The kick may not have taken the player away: the entry is done with all the same.
            iIndex = FindSerial(entry.uSerial);
            if (iIndex >= 0)
                RemoveAt(iIndex);
        }
    }
}

bool QXBanQueue::Execute(const QXBanEntry &entry, int iUserId)
{
    char szReason[200];
    V_strncpy(szReason, entry.szReason, sizeof(szReason));
    SanitizeCommandText(szReason);

    char szLine[256];
    // Readers of the server's log see the reason the player was shown.
    const char *pszLogReason = entry.bHasReason ? entry.szReason : (entry.bHasLogText ? entry.szLogText : "");
    if (!entry.bBan)
    {
        // Logged before the command runs, while the edict still belongs to the player.
        QXServerLogRemoval(entry.pPlayer, false, pszLogReason);
        QXFormatServerCommand(szLine, 250, "kickid %d %s", iUserId, szReason);
        if (entry.bHasLogText)
        {
            if (entry.bHasReason)
                LogMessage(true, "[Qorvex] Kicked \"%s\" (%s) - %s\n", QXPlayerName(entry.pPlayer), entry.szReason,
                           entry.szLogText);
            else
                LogMessage(true, "[Qorvex] Kicked \"%s\" - %s\n", QXPlayerName(entry.pPlayer), entry.szLogText);
        }
        RunServerCommand(szLine);
        return true;
    }

    const char *pszNetworkId = g_pEngine->GetPlayerNetworkIDString(entry.pPlayer);
    char szNetworkId[32] = "";
    char szIp[16] = "";
    bool bById = IsSteamId(pszNetworkId);
    if (bById)
    {
        // Copied because the forwarded ban uses the id after the kick, when the player may be
        // disconnected.
        V_strncpy(szNetworkId, pszNetworkId, sizeof(szNetworkId));
        QXFormatServerCommand(szLine, sizeof(szLine), "banid 0 %i; writeid", iUserId);
    }
    else
    {
        // Sixteen bytes hold a dotted quad of 15 characters and the terminator; a longer host
        // counts as no address.
        if (!GetPlayerIp(entry.pPlayer, szIp, sizeof(szIp)))
        {
            // Nothing to ban him by, and nothing will appear by waiting: retrying would log this
            // every frame and leave a confirmed cheater playing. Report it once and remove him.
            LogMessage(true, "[Qorvex] An error occurred whilst attempting to ban player %s\n",
                       QXPlayerName(entry.pPlayer));
            QXServerLogRemoval(entry.pPlayer, false, pszLogReason);
            RunBanKick(entry, iUserId, szReason);
            return false;
        }
        QXFormatServerCommand(szLine, sizeof(szLine), "addip 0 %s; writeip", szIp);
    }

    // The ban log prefers the log text and falls back to the reason; the server's log above
    // prefers the reason.
    WriteBanRecord(entry.pPlayer, entry.bHasLogText ? entry.szLogText : (entry.bHasReason ? entry.szReason : nullptr));
    QXServerLogRemoval(entry.pPlayer, true, pszLogReason);
    RunServerCommand(szLine);

    // The kick comes after the ban because "banid" looks the player up by user id, which needs him
    // still connected.
    RunBanKick(entry, iUserId, szReason);

    if (entry.bForward && m_bSourceBans && qx_forwardbans.GetInt() != 0)
    {
        char szForward[200];
        V_strncpy(szForward,
                  entry.bHasLogText ? entry.szLogText : (entry.bHasReason ? entry.szReason : "[Qorvex] Forwarded Ban"),
                  sizeof(szForward));
        SanitizeCommandText(szForward);
        // Size 240 leaves 238 characters before the newline. A 19-character id with a
        // 199-character text makes 231 and fits; a 31-character id makes 243, and the text loses
        // its last 5.
        if (bById)
            QXFormatServerCommand(szLine, 240, "sm_addban 0 %s %s", szNetworkId, szForward);
        else
            QXFormatServerCommand(szLine, 240, "sm_banip %s 0 %s", szIp, szForward);
        RunServerCommand(szLine);
    }
    return true;
}

void QXBanQueue::RunBanKick(const QXBanEntry &entry, int iUserId, const char *pszSafeReason)
{
    // The longest line is 7 characters of "kickid ", 10 digits, a blank and 199 of reason: 217, so
    // nothing is cut.
    char szLine[230];
    if (entry.bHasReason)
        QXFormatServerCommand(szLine, sizeof(szLine), "kickid %d %s", iUserId, pszSafeReason);
    else
        QXFormatServerCommand(szLine, sizeof(szLine), "kickid %d", iUserId);
    RunServerCommand(szLine);
}

void QXBanQueue::WriteBanRecord(edict_t *pPlayer, const char *pszText)
{
    if (!g_pEngine || !pPlayer)
        return;
    int iIndex = g_pEngine->IndexOfEdict(pPlayer);
    if (iIndex < 0)
        return;

    char szIp[16] = "Unknown IP";
    char szFound[16];
    // A separate buffer keeps "Unknown IP" intact when the lookup fails.
    if (GetPlayerIp(pPlayer, szFound, sizeof(szFound)))
        V_strncpy(szIp, szFound, sizeof(szIp));

    // Without a name no record is written at all, though the ban itself still goes ahead.
    const char *pszName = g_pEngine->GetClientConVarValue(iIndex, "name");
    if (!pszName)
        return;

    const char *pszNetworkId = g_pEngine->GetPlayerNetworkIDString(pPlayer);
    char szIdentity[512];
    // With no address known, "STEAM_0:1:234" is recorded as "Unknown IP / 0:1:234"; an id that
    // names no account is left out.
    if (IsSteamId(pszNetworkId))
        V_snprintf(szIdentity, sizeof(szIdentity), "%s / %s", szIp, ShortSteamId(pszNetworkId));
    else
        V_snprintf(szIdentity, sizeof(szIdentity), "%s", szIp);

    if (pszText)
        LogBanMessage(false, "%s (%s) - Reason \"%s\"\n", pszName, szIdentity, pszText);
    else
        LogBanMessage(false, "%s (%s) - No reason recorded\n", pszName, szIdentity);
}
