#ifndef QX_LOGS_BAN_QUEUE_H
#define QX_LOGS_BAN_QUEUE_H

// Every removal of a player goes through QXBanQueue: rules only queue a kick or a ban, and the
// next simulated frame carries it out with the engine's own commands ("kickid", "banid",
// "addip", and SourceBans' "sm_addban"/"sm_banip" when present), writing the ban log. Keeping
// disconnects out of the middle of engine callbacks is the point; one player is queued once.

#include <stddef.h>

#include "engine/callback_owner.h"
#include "engine/player_util.h"
#include "engine/server_state.h"

struct edict_t;
class IConVar;

struct QXBanEntry
{
    edict_t *pPlayer;
    bool bHasReason;
    char szReason[200];
    bool bHasLogText;
    char szLogText[200];
    bool bBan;
    bool bForward;
    // Identifies the entry across re-entrant removals during a pass.
    unsigned int uSerial;
};

class QXBanQueue
{
public:
    explicit QXBanQueue(const QXServerState &state);

    // qx_bancheaters' change callback: the players hear what confirmed cheaters now face.
    void OnBanCheatersChanged(IConVar *pVar, const char *pszOldValue);

    void Kick(edict_t *pPlayer, const char *pszReason);
    void KickWithLog(edict_t *pPlayer, const char *pszReason, const char *pszLogText);
    void Ban(edict_t *pPlayer, bool bForward, const char *pszReason, const char *pszLogText);

    bool IsQueued(edict_t *pPlayer) const;
    void ForgetPlayer(edict_t *pPlayer);
    void ProcessQueue();
    void DetectSourceBans();
    void Clear() { m_iCount = 0; }

    int GetCount() const { return m_iCount; }
    bool IsSourceBansDetected() const { return m_bSourceBans; }

    void WriteBanRecord(edict_t *pPlayer, const char *pszText);

private:
    void Queue(edict_t *pPlayer, const char *pszReason, const char *pszLogText, bool bBan, bool bForward);
    int FindSerial(unsigned int uSerial) const;
    void RemoveAt(int iIndex);
    // False when the ban could not be made (reported once, the player kicked instead): the
    // entry is not tried again.
    bool Execute(const QXBanEntry &entry, int iUserId);
    // The kick that follows a ban; the reason is already made safe for a command line.
    static void RunBanKick(const QXBanEntry &entry, int iUserId, const char *pszSafeReason);

    const QXServerState &m_State;
    // One entry per player at most.
    QXBanEntry m_Entries[QX_MAX_PLAYER_SLOTS];
    int m_iCount;
    unsigned int m_uNextSerial;
    bool m_bSourceBans;
    QXCallbackClaim<QXBanQueue> m_Claim;
};

// Network ids that name a Steam account (not "STEAM_ID_LAN", "STEAM_ID_PENDING", "BOT").
bool IsSteamId(const char *pszNetworkId);

// Replaces ';', CR and LF by blanks so a text can neither end a server command nor start one.
void SanitizeCommandText(char *pszText);

#endif
